// The Java renderer's native calls into the library (the GL surface's start, frames, touches, pause and resume).
package net.brindlewick.Pellora;

public final class GameRenderer {
    public static final int TOUCH_BEGAN = 0;
    public static final int TOUCH_MOVED = 1;
    public static final int TOUCH_ENDED = 2;
    public static final int TOUCH_CANCELLED = 3;

    private GameRenderer() {}

    /** Where the assets are and where the game may write; before the first surface. */
    public static native void nativeSetPaths(String assetRoot, String writableDir);
    /** Each time the GL surface is created: the first starts the game, a later one restores GL state. */
    public static native void nativeSurfaceCreated(int width, int height);
    /** One frame; dt in seconds. */
    public static native void nativeDrawFrame(float dt);
    /** A touch in window pixels, origin top-left. */
    public static native void nativeTouch(int phase, int id, float x, float y);
    public static native void nativePause();
    public static native void nativeResume();
}
