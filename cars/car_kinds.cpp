/*
 * Holds the fixed settings of the four kinds of car in a constant table and hands out one row by
 * kind. Zero and null act as switches in many columns: the Car4 row turns off the trail, key
 * collection and the game manager's line with zeros, and null log texts mean no log line. Car1
 * alone fails the level on a crash; the other rows put the car back. Those three take their crash
 * and obstacle delays from one shared constant, while Car1 has its own numbers, so changing the
 * constant leaves Car1 as it is.
 */
#include "cars/car_kinds.hpp"

using Moment = CarKind::Moment;
using Width = CarKind::Width;
using Space = CarKind::Space;
using Crash = CarKind::Crash;
using CoinSound = CarKind::CoinSound;

namespace {

// Shared by the rows.
constexpr float kPutBackDelay = 2;

// Columns in the order of CarKind: drawing, driving, contacts.
const CarKind kKinds[] = {
    {.name = "Car1",
     .selection = "Car1Pos", .endMarker = "Car1Endpos", .markers = {"Car2Postion", "Car3Postion", "TruckPostion"},
     .gameLine = 1, .moment = Moment::Update, .onlyWhilePlaying = true, .hidesHelpHand = true,
     .startsLevelSound = true, .logsStartAngles = false,
     .touchLog = "car1pos", .retouchLog = "car1poshit", .endLog = "Endpos", .clearsLineOnTouch = true,
     .backTurn = 0, .backMove = 0, .finishesForGood = true, .pathAfterOwnTouch = true, .width = Width::Curve,
     .trailFirstRay = 1000, .trailAhead = true,
     .driveSpace = Space::World, .driveSpeed = kDriveSpeed, .turnTime = 0, .dragHint = true, .failsAtOpenEnd = true,
     .resetLog = nullptr,
     .crash = Crash::FailLevel, .crashEffects = true, .crashSound = true, .crashDelay = 2,
     .obstacleDelay = 0.5f, .obstacleLog = nullptr, .obstacleSound = true,
     .keyRemovedAfter = 0.2f, .coinOnce = true, .coinRemovedAfter = 0.8f, .coinSound = CoinSound::SoundManager,
     .blastReloads = true},

    {.name = "Car2",
     .selection = "Car2Pos", .endMarker = "Car2Endpos", .markers = {"Car1Postion", "Car3Postion", "TruckPostion"},
     .gameLine = 2, .moment = Moment::Update, .onlyWhilePlaying = true, .hidesHelpHand = false,
     .startsLevelSound = false, .logsStartAngles = false,
     .touchLog = nullptr, .retouchLog = nullptr, .endLog = "Endpos", .clearsLineOnTouch = false,
     .backTurn = 0, .backMove = 0, .finishesForGood = true, .pathAfterOwnTouch = true, .width = Width::Curve,
     .trailFirstRay = 100, .trailAhead = false,
     .driveSpace = Space::World, .driveSpeed = kDriveSpeed, .turnTime = 0, .dragHint = true, .failsAtOpenEnd = true,
     .resetLog = nullptr,
     .crash = Crash::PutBack, .crashEffects = true, .crashSound = true, .crashDelay = kPutBackDelay,
     .obstacleDelay = kPutBackDelay, .obstacleLog = "Level Fail", .obstacleSound = false,
     .keyRemovedAfter = 0.02f, .coinOnce = true, .coinRemovedAfter = 0.8f, .coinSound = CoinSound::SoundManager,
     .blastReloads = false},

    // The truck is a third car with Is_Truck set: it also skips the open-end
    // check and leaves its drag hint alone (Car3::isTruck), and a car named
    // "Truck" ignores obstacles.
    {.name = "Car3",
     .selection = "Car3Pos", .endMarker = "Car3Endpos", .markers = {"Car2Postion", "Car1Postion", "TruckPostion"},
     .gameLine = 3, .moment = Moment::LateUpdate, .onlyWhilePlaying = true, .hidesHelpHand = false,
     .startsLevelSound = false, .logsStartAngles = false,
     .touchLog = nullptr, .retouchLog = nullptr, .endLog = "Endpos", .clearsLineOnTouch = false,
     .backTurn = 0, .backMove = 0, .finishesForGood = true, .pathAfterOwnTouch = false, .width = Width::Curve,
     .trailFirstRay = 1000, .trailAhead = true,
     .driveSpace = Space::World, .driveSpeed = kDriveSpeed, .turnTime = 0, .dragHint = true, .failsAtOpenEnd = true,
     .resetLog = nullptr,
     .crash = Crash::PutBack, .crashEffects = true, .crashSound = true, .crashDelay = kPutBackDelay,
     .obstacleDelay = kPutBackDelay, .obstacleLog = nullptr, .obstacleSound = false,
     .keyRemovedAfter = 0.2f, .coinOnce = true, .coinRemovedAfter = 0.8f, .coinSound = CoinSound::SoundManager,
     .blastReloads = true},

    // Only levels place a fourth car; nothing links it but their own fields.
    {.name = "Car4",
     .selection = "Car4Pos", .endMarker = "Car4Endpos", .markers = {nullptr, nullptr, nullptr},
     .gameLine = 0, .moment = Moment::LateUpdate, .onlyWhilePlaying = false, .hidesHelpHand = false,
     .startsLevelSound = false, .logsStartAngles = true,
     .touchLog = nullptr, .retouchLog = nullptr, .endLog = nullptr, .clearsLineOnTouch = false,
     .backTurn = 0.1f, .backMove = 0.01f, .finishesForGood = false, .pathAfterOwnTouch = false,
     .width = Width::StartAndEnd,
     .trailFirstRay = 0, .trailAhead = false,
     .driveSpace = Space::Parent, .driveSpeed = 5, .turnTime = 0.1f, .dragHint = false, .failsAtOpenEnd = false,
     .resetLog = "car3reset",
     .crash = Crash::PutBack, .crashEffects = false, .crashSound = false, .crashDelay = kPutBackDelay,
     .obstacleDelay = kPutBackDelay, .obstacleLog = nullptr, .obstacleSound = false,
     .keyRemovedAfter = 0, .coinOnce = false, .coinRemovedAfter = 2, .coinSound = CoinSound::AudioManager,
     .blastReloads = false},
};

}  // namespace

// Kinds count from 1 and rows from 0, hence the subtraction: value 1 gives the Car1 row at index
// 0, value 4 the Car4 row at index 3. The order of the rows is therefore part of the lookup, and
// moving one or inserting one in the middle gives cars another kind's settings without a compile
// error; the `name` column plays no part in it. The value is not checked here, so callers must
// pass 1 to 4. The reference points into the static table and stays valid for the whole run, so it
// can be kept rather than copied.
const CarKind& carKind(CarBase::Kind k) { return kKinds[static_cast<int>(k) - 1]; }
