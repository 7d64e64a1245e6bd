#pragma once

#include "base/Color.h"
#include "base/RefPtr.h"
#include "base/Service.h"
#include "core/Touch.h"
#include "node/Node.h"

#include <functional>
#include <string>

namespace eng
{

class Label;

/// Something that takes typed text: the focused edit box.
class TextInputReceiver
{
public:
    virtual ~TextInputReceiver() = default;
    /// UTF-8 text typed (one or more characters, no control characters).
    virtual void insertText(const std::string& utf8) = 0;
    /// The backspace key.
    virtual void deleteBackward() = 0;
    /// The return key.
    virtual void insertReturn() = 0;
    /// Another receiver took the keyboard, or it was closed.
    virtual void textInputDetached() {}
};

/// The keyboard seen by the engine: the host feeds typed text, backspace and return into
/// it; it hands them to the current receiver. The host watches `isActive` (through the
/// activation callback) to show or start its text entry (SDL_StartTextInput on desktop).
class TextInput : public Service<TextInput>
{
public:
    /// Makes `receiver` the one that gets text (null: nobody); the previous one is told.
    void attach(TextInputReceiver* receiver);
    /// Detaches `receiver` if it is the current one.
    void detach(TextInputReceiver* receiver);
    TextInputReceiver* getReceiver() const { return m_receiver; }
    bool isActive() const { return m_receiver != nullptr; }
    /// Told true when a receiver attaches to a free keyboard, false when the last detaches.
    void setActivationCallback(std::function<void(bool active)> callback) { m_activation = std::move(callback); }

    // Fed by the host.
    /// Typed text; control characters (below 0x20, and 0x7F) are dropped.
    void insertText(const std::string& utf8);
    void deleteBackward();
    void insertReturn();

private:
    friend class Service<TextInput>;
    TextInput() = default;
    TextInputReceiver* m_receiver = nullptr;
    std::function<void(bool)> m_activation;
};

class EditBox;

/// Hears about an edit box's editing.
class EditBoxDelegate
{
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) { (void)box; }
    virtual void editBoxEditingDidEnd(EditBox* box) { (void)box; }
    /// The text changed by typing or backspace.
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) { (void)box, (void)text; }
    /// The return key; the box stops editing afterwards.
    virtual void editBoxReturn(EditBox* box) { (void)box; }
};

/// A one-line text field: shows its text (or the placeholder, in the placeholder colour,
/// while the text is empty) in a label centred in its content size. A touch that begins
/// and ends on it while it is visible starts editing (it becomes the TextInput receiver);
/// a touch that begins elsewhere, return, or leaving the scene ends editing. Text longer
/// than the maximum length (in characters; 0 = no limit) is cut at that length.
///
/// It asks for touches at `kDefaultTouchPriority` (the modal windows' priority; being
/// registered after its window, it is asked first) and does not swallow a touch that
/// begins outside it.
class EditBox : public Node, public TargetedTouchDelegate, public TextInputReceiver
{
public:
    static constexpr int kDefaultTouchPriority = -128;

    /// A box of `size` (points) using `fontName` at `fontSize` points.
    static EditBox* create(const Size& size, const std::string& fontName = "", float fontSize = 20.0f);
    bool init() override;
    bool init(const Size& size, const std::string& fontName, float fontSize);
    ~EditBox() override;

    void setText(const std::string& text);
    const std::string& getText() const { return m_text; }
    void setPlaceholder(const std::string& text);
    const std::string& getPlaceholder() const { return m_placeholder; }
    void setPlaceholderColor(const Color3B& color);
    void setFontColor(const Color3B& color);
    void setFontName(const std::string& fontName);
    void setFontSize(float fontSize);
    /// Characters (UTF-8 code points); 0 = unlimited. Cuts the current text to it.
    void setMaxLength(int characters);
    int getMaxLength() const { return m_maxLength; }
    void setDelegate(EditBoxDelegate* delegate) { m_delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return m_delegate; }
    void setTouchPriority(int priority);

    /// Starts or ends editing from code.
    void beginEditing();
    void endEditing();
    bool isEditing() const { return m_editing; }

    /// The label showing the text or the placeholder.
    Label* getLabel() const { return m_pLabel.get(); }

    void setContentSize(const Size& size) override;
    void onEnter() override;
    void onExit() override;

    bool ccTouchBegan(Touch* touch, Event* event) override;
    void ccTouchEnded(Touch* touch, Event* event) override;

    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void insertReturn() override;
    void textInputDetached() override;

    /// Number of UTF-8 code points in `text`.
    static size_t utf8Length(const std::string& text);
    /// The first `characters` code points of `text`.
    static std::string utf8Prefix(const std::string& text, size_t characters);

private:
    void refreshLabel();
    bool isShownWithAncestors() const;

    RefPtr<Label> m_pLabel;
    std::string m_text;
    std::string m_placeholder;
    Color3B m_fontColor = Color3B::white();
    Color3B m_placeholderColor = Color3B::gray();
    int m_maxLength = 0;
    int m_touchPriority = kDefaultTouchPriority;
    bool m_editing = false;
    bool m_touchRegistered = false;
    EditBoxDelegate* m_delegate = nullptr;
};

} // namespace eng
