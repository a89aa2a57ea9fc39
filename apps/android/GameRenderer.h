// GameRenderer: the native side of the Java renderer (surface start, frames, touches, pause and resume).
#pragma once

class GameApplication;

namespace android {

// The application delegate that the first surface of the process created; null before.
GameApplication* RunningApplication();
// How many delegates have been created (one per process).
int ApplicationsCreated();

// Touch phases as the Java renderer passes them.
enum TouchPhase { kTouchBegan = 0, kTouchMoved = 1, kTouchEnded = 2, kTouchCancelled = 3 };

} // namespace android
