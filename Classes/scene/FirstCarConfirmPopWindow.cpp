/*
 * Asks the player to confirm a chosen car and, on a yes, creates it in the save. node() ties the
 * window to the choice window and to one car key. The confirm handler must get past takeAnswer(),
 * then gives the car and closes this window before the choice window. giveCar() saves before it
 * reports or stores booths, because the booths need the id that the save puts in the record.
 */
#include "scene/FirstCarConfirmPopWindow.h"

#include "app/AudioHelper.h"
#include "app/PlatFormUtil.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "scene/FirstCarPopWindow.h"

ENG_SCENE_MEMBERS(FirstCarConfirmPopWindow, {"m_pCarIcon", &FirstCarConfirmPopWindow::m_pCarIcon},
                  {"m_pCarNameLabel", &FirstCarConfirmPopWindow::m_pCarNameLabel})
ENG_SCENE_SELECTORS(FirstCarConfirmPopWindow,
                    {"onConfirmBtnClicked", &FirstCarConfirmPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &FirstCarConfirmPopWindow::onCancelBtnClicked})

namespace
{
constexpr const char* kEventName = "FirstCarID";
constexpr const char* kEventKey = "MyFirst";
} // namespace

FirstCarConfirmPopWindow* FirstCarConfirmPopWindow::create()
{
    return eng::createAutoreleased<FirstCarConfirmPopWindow>();
}

FirstCarConfirmPopWindow* FirstCarConfirmPopWindow::node(FirstCarPopWindow* choice, const std::string& carKey)
{
    auto* window = loadWindow<FirstCarConfirmPopWindow>("FirstCarConfirmPopWindow",
                                                        FirstCarConfirmPopWindowLoader::loader(), kSceneFile);
    if (!window)
    {
        return nullptr;
    }
    window->m_pChoice = choice;
    window->m_carKey = carKey;
    if (window->m_pCarIcon)
    {
        window->m_pCarIcon->setTexture("ui/car_icon/" + carKey + ".png");
    }
    if (window->m_pCarNameLabel)
    {
        // The name key; the window localises it when it enters.
        window->m_pCarNameLabel->setString(GameDataLoader::getInstance()->getCarConfig(carKey).nameKey);
    }
    return window;
}

bool FirstCarConfirmPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("FirstCarConfirmPopWindow");
    return true;
}

void FirstCarConfirmPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (!takeAnswer())
    {
        return;
    }
    giveCar();
    // close() may drop the last reference to this window, yet m_pChoice is still read after it;
    // the extra reference keeps the object valid until the handler ends.
    eng::RefPtr<FirstCarConfirmPopWindow> keepAlive(this);
    close();
    if (m_pChoice)
    {
        m_pChoice->close();
    }
}

void FirstCarConfirmPopWindow::giveCar()
{
    CarInfo_DB car = DBHandler::newCarAtMinimum(m_carKey);
    // Marks the car as not saved yet. updateCar() puts the new id in the record, so an id that is
    // still not above 0 afterwards means there is no saved car to make booths for.
    car.id = -1;
    // A failed write is logged by the save; the game goes on as if it had worked.
    DBHandler::getInstance()->updateCar(car);
    std::map<std::string, std::string> parameters =
        RaceOutcome::flurryParameters(kEventName, m_carKey, "", false);
    parameters[kEventKey] = m_carKey;
    PlatFormUtil::flurryLogEvent(kEventName, parameters);
    if (car.id > 0 && !Cache::getInstance()->addOwnedCarBooths(car.id))
    {
        eng::log("FirstCarConfirmPopWindow: no booths for car %d", car.id);
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kBuySuccess);
}
