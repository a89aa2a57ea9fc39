// The app's scene table: which screen each SceneId makes.
#pragma once

// Installs every screen's maker into SceneTable; launch calls it before the first scene runs.
void RegisterScenes();
