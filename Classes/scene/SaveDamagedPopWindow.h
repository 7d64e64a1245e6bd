#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

/// Tells the player that their save could not be read ("save_damaged_window.ccbi"): a new
/// game has begun and the old save is kept under the name shown. OK (or the back key)
/// closes it. The hub opens it once a run, after a start that set a save aside
/// (DBHandler::takeSetAsideNotice).
class SaveDamagedPopWindow : public PopWindow,
                             public eng::BoundSelectors<SaveDamagedPopWindow>,
                             public eng::BoundMembers<SaveDamagedPopWindow>
{
public:
    static constexpr const char* kSceneFile = "save_damaged_window.ccbi";

    static SaveDamagedPopWindow* create();
    /// The window naming `keptAs`, the file the old save was moved to; null (logged) when
    /// the scene file cannot be read.
    static SaveDamagedPopWindow* node(const std::string& keptAs);
    static const eng::SelectorTable<SaveDamagedPopWindow>& sceneSelectors();
    static const eng::MemberTable<SaveDamagedPopWindow>& sceneMembers();

    bool init() override;
    /// Plays the button sound and closes.
    void onConfirmBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::Label> m_pFileLabel;
};

ENG_NODE_LOADER(SaveDamagedPopWindow);
