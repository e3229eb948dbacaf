#pragma once
// What sets the four car controllers apart, as one row per kind (the rows are
// in car_kinds.cpp). The mechanisms (drawing.cpp, driving.cpp, contacts.cpp)
// read these columns and never ask which car they are.
#include <array>

#include "cars/cars.hpp"

struct CarKind {
  // The update moment that runs the car's per-frame routine.
  enum class Moment { Update, LateUpdate };
  // How the path line gets its width.
  enum class Width { Curve, StartAndEnd };
  // The space the drive's move tween works in.
  enum class Space { World, Parent };
  // What a crash with another car does beyond throwing both.
  enum class Crash { FailLevel, PutBack };
  // Which sound player a coin pickup sounds through.
  enum class CoinSound { SoundManager, AudioManager };

  const char* name;

  // ---- drawing ----
  const char* selection;  // tag of the collider that starts the car's path
  const char* endMarker;  // tag of the collider that ends it
  std::array<const char*, 3> markers;  // other cars' position markers hidden while drawing (null: none)
  int gameLine;  // the game manager's LineRenderer1..3; 0: its own line, and no camera from the game manager
  Moment moment;
  bool onlyWhilePlaying;  // false: reacts also after completion or failure
  bool hidesHelpHand;     // on level 1, at the first touch
  bool startsLevelSound;  // listener volume, the level music and the engine sound at start
  bool logsStartAngles;
  const char* touchLog;    // error line at every touch of the selection collider (null: none)
  const char* retouchLog;  // info line when a touch clears an existing path
  const char* endLog;      // info line when the end marker is reached
  bool clearsLineOnTouch;  // false: only when a touch clears an existing path
  float backTurn, backMove;  // a re-touch with a path turns and moves the car back (0: it stays)
  bool finishesForGood;      // the end marker ends the drawing for the rest of the scene
  bool pathAfterOwnTouch;    // path points only once its selection collider was touched
  Width width;
  float trailFirstRay;  // length of the button-down ray that places the trail's first particle (0: no trail)
  bool trailAhead;      // trail particles Offsetvalue ahead along +Z, else under the finger

  // ---- driving ----
  Space driveSpace;
  float driveSpeed;  // units per second
  float turnTime;    // seconds to face the next point (0: the designer's _fRotSmoothVal)
  bool dragHint;     // the drag hint goes off with the drive and back on with a blast reset
  bool failsAtOpenEnd;
  const char* resetLog;  // info line when another car's touch puts it back

  // ---- contacts ----
  Crash crash;
  bool crashEffects;  // hit effect and vibration
  bool crashSound;    // a crash with another car plays the crash sound
  float crashDelay;   // to Call_LF (FailLevel) or AfterBlast (PutBack)
  float obstacleDelay;
  const char* obstacleLog;  // error line at an obstacle hit
  bool obstacleSound;       // an obstacle hit plays the crash sound
  float keyRemovedAfter;    // 0: keys are not collected
  bool coinOnce;            // pickup effect and collider off; else it can be counted again
  float coinRemovedAfter;
  CoinSound coinSound;  // keys always sound through the AudioManager
  bool blastReloads;  // the blast reset loads the scene again
};

const CarKind& carKind(CarBase::Kind k);
