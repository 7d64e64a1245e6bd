/*
 * Routes typed text to one receiver at a time and implements a one-line text field on top of that.
 * A touch that ends on a box calls `beginEditing`, which attaches the box to TextInput; from then
 * on text, delete and return go to that box. Each change updates `m_text`, then the label through
 * `refreshLabel`, then the delegate. Editing ends by return, by a touch elsewhere, by leaving the
 * scene or when another receiver attaches.
 */
#include "node/EditBox.h"

#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "node/Label.h"

namespace eng
{

// ---------------------------------------------------------------------------------------
// TextInput

void TextInput::attach(TextInputReceiver* receiver)
{
    if (receiver == m_receiver)
    {
        return;
    }
    TextInputReceiver* previous = m_receiver;
    // Replaced before the old receiver is told, so a `detach` it makes in response no longer
    // matches and cannot throw the new one out.
    m_receiver = receiver;
    if (previous)
    {
        previous->textInputDetached();
    }
    // Reports only a change between none and some: attaching A gives true, going from A to B gives
    // nothing, detaching B gives false.
    if (m_activation && (previous == nullptr) != (receiver == nullptr))
    {
        m_activation(receiver != nullptr);
    }
}

void TextInput::detach(TextInputReceiver* receiver)
{
    // A receiver that has already been replaced cannot detach its successor.
    if (receiver && receiver == m_receiver)
    {
        attach(nullptr);
    }
}

void TextInput::insertText(const std::string& utf8)
{
    std::string printable;
    for (char c : utf8)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Drops control bytes, so "a", tab, "b" arrives as "ab". Every byte of a multi-byte UTF-8
        // character is 0x80 or above and passes.
        if (byte >= 0x20 && byte != 0x7F)
        {
            printable += c;
        }
    }
    if (m_receiver && !printable.empty())
    {
        m_receiver->insertText(printable);
    }
}

void TextInput::deleteBackward()
{
    if (m_receiver)
    {
        m_receiver->deleteBackward();
    }
}

void TextInput::insertReturn()
{
    if (m_receiver)
    {
        m_receiver->insertReturn();
    }
}

// ---------------------------------------------------------------------------------------
// EditBox

namespace
{
bool isContinuationByte(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. For "é" (C3 A9), C3 masks to C0 and starts
    // a character, while A9 masks to 80 and continues it.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

// Counts code points, not bytes: "é" is one. A combining mark counts as one of its own.
size_t EditBox::utf8Length(const std::string& text)
{
    size_t count = 0;
    for (char c : text)
    {
        if (!isContinuationByte(c))
        {
            ++count;
        }
    }
    return count;
}

std::string EditBox::utf8Prefix(const std::string& text, size_t characters)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (!isContinuationByte(text[i]))
        {
            // Cuts where the first character too many begins. For "aéb" and 2, characters start at
            // bytes 0, 1 and 3; at byte 3 two have been seen, so "aé" is returned whole.
            if (seen == characters)
            {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

EditBox* EditBox::create(const Size& size, const std::string& fontName, float fontSize)
{
    return createAutoreleased<EditBox>(size, fontName, fontSize);
}

bool EditBox::init()
{
    return init(Size(200.0f, 40.0f), "", 20.0f);
}

bool EditBox::init(const Size& size, const std::string& fontName, float fontSize)
{
    if (!Node::init())
    {
        return false;
    }
    m_pLabel = Label::create("", fontName, fontSize);
    addChild(m_pLabel.get());
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Comes after the label is made, because the override also centres the label.
    setContentSize(size);
    refreshLabel();
    return true;
}

EditBox::~EditBox()
{
    // TextInput keeps a plain pointer to its receiver, so a box that is still attached must not
    // die without detaching.
    if (TextInput::getInstance()->getReceiver() == this)
    {
        // Quietly: the delegate may be gone already.
        m_delegate = nullptr;
        TextInput::getInstance()->detach(this);
    }
}

void EditBox::setContentSize(const Size& size)
{
    Node::setContentSize(size);
    if (m_pLabel)
    {
        m_pLabel->setPosition(size.width * 0.5f, size.height * 0.5f);
    }
}

void EditBox::setText(const std::string& text)
{
    // A maximum of 0 means no limit. Unlike typing, setting the text does not notify the delegate.
    m_text = m_maxLength > 0 ? utf8Prefix(text, static_cast<size_t>(m_maxLength)) : text;
    refreshLabel();
}

void EditBox::setPlaceholder(const std::string& text)
{
    m_placeholder = text;
    refreshLabel();
}

void EditBox::setPlaceholderColor(const Color3B& color)
{
    m_placeholderColor = color;
    refreshLabel();
}

void EditBox::setFontColor(const Color3B& color)
{
    m_fontColor = color;
    refreshLabel();
}

void EditBox::setFontName(const std::string& fontName)
{
    m_pLabel->setFontName(fontName);
}

void EditBox::setFontSize(float fontSize)
{
    m_pLabel->setFontSize(fontSize);
}

void EditBox::setMaxLength(int characters)
{
    m_maxLength = characters > 0 ? characters : 0;
    if (m_maxLength > 0 && utf8Length(m_text) > static_cast<size_t>(m_maxLength))
    {
        // Setting the text to itself cuts it to the new limit.
        setText(m_text);
    }
}

void EditBox::setTouchPriority(int priority)
{
    m_touchPriority = priority;
    // Before `onEnter` the value is only stored; registration passes it on.
    if (m_touchRegistered)
    {
        Director::getInstance()->getTouchDispatcher()->setPriority(priority, this);
    }
}

void EditBox::refreshLabel()
{
    if (!m_pLabel)
    {
        return;
    }
    const bool empty = m_text.empty();
    // A bar after the text shows where typing goes while editing.
    m_pLabel->setString((empty && !m_editing ? m_placeholder : m_text) + (m_editing ? "|" : ""));
    m_pLabel->setColor(empty && !m_editing ? m_placeholderColor : m_fontColor);
}

void EditBox::beginEditing()
{
    if (m_editing)
    {
        return;
    }
    m_editing = true;
    // Attaching ends the editing of the box that had the keyboard, so its delegate hears the end
    // before ours hears the beginning.
    TextInput::getInstance()->attach(this);
    refreshLabel();
    if (m_delegate)
    {
        m_delegate->editBoxEditingDidBegin(this);
    }
}

void EditBox::endEditing()
{
    if (!m_editing)
    {
        return;
    }
    // Must be cleared before the detach, which calls back into `textInputDetached`; with the flag
    // still set, the delegate would be told of the end twice.
    m_editing = false;
    TextInput::getInstance()->detach(this);
    refreshLabel();
    if (m_delegate)
    {
        m_delegate->editBoxEditingDidEnd(this);
    }
}

void EditBox::textInputDetached()
{
    // Another box took the keyboard.
    if (m_editing)
    {
        m_editing = false;
        refreshLabel();
        if (m_delegate)
        {
            m_delegate->editBoxEditingDidEnd(this);
        }
    }
}

void EditBox::onEnter()
{
    Node::onEnter();
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, m_touchPriority, true);
    m_touchRegistered = true;
}

void EditBox::onExit()
{
    // Gives the keyboard back while the box is still in the scene; otherwise typing would keep
    // going to a box that has left it.
    endEditing();
    if (m_touchRegistered)
    {
        Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
        m_touchRegistered = false;
    }
    Node::onExit();
}

// A box can be visible itself and still be hidden by a parent, and then it must not react to
// touches.
bool EditBox::isShownWithAncestors() const
{
    for (const Node* node = this; node; node = node->getParent())
    {
        if (!node->isVisible())
        {
            return false;
        }
    }
    return true;
}

bool EditBox::ccTouchBegan(Touch* touch, Event* event)
{
    (void)event;
    if (isShownWithAncestors() && hitTest(touch->getLocation()))
    {
        return true;
    }
    endEditing();
    return false;
}

void EditBox::ccTouchEnded(Touch* touch, Event* event)
{
    (void)event;
    // Tested again, so a finger that slid off the box before lifting does not start editing.
    if (isShownWithAncestors() && hitTest(touch->getLocation()))
    {
        beginEditing();
    }
}

void EditBox::insertText(const std::string& utf8)
{
    std::string text = m_text + utf8;
    if (m_maxLength > 0)
    {
        text = utf8Prefix(text, static_cast<size_t>(m_maxLength));
    }
    // With a limit of 3, typing "d" after "abc" is cut back to "abc": nothing changed, so the
    // delegate is not called.
    if (text == m_text)
    {
        return;
    }
    m_text = text;
    refreshLabel();
    if (m_delegate)
    {
        m_delegate->editBoxTextChanged(this, m_text);
    }
}

void EditBox::deleteBackward()
{
    if (m_text.empty())
    {
        return;
    }
    size_t end = m_text.size() - 1;
    // Steps back over continuation bytes to remove a whole character: in "aé" (61 C3 A9) `end`
    // goes from 2 to 1 and "a" remains. The check against 0 stops it on text made of continuation
    // bytes alone.
    while (end > 0 && isContinuationByte(m_text[end]))
    {
        --end;
    }
    m_text.erase(end);
    refreshLabel();
    if (m_delegate)
    {
        m_delegate->editBoxTextChanged(this, m_text);
    }
}

void EditBox::insertReturn()
{
    if (m_delegate)
    {
        // The delegate hears of the return while the box is still editing; the end of editing
        // follows.
        m_delegate->editBoxReturn(this);
    }
    endEditing();
}

} // namespace eng
