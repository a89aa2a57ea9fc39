// The Java renderer's native calls into the library (the GL surface's start, frames, touches, keyboard, pause and resume).
package net.brindlewick.Pellora;

import java.util.ArrayList;
import java.util.List;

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
    /** Text the keyboard typed; "\n" is its return key. */
    public static native void nativeInsertText(String text);
    /** The keyboard's delete key. */
    public static native void nativeDeleteBackward();
    /** The keyboard was dismissed (the back key). */
    public static native void nativeEndTextInput();

    // What the library asked of the keyboard (true: show, false: hide), for the tests.
    private static final List<Boolean> keyboard = new ArrayList<>();

    /** Called by the library when an edit box starts (true) or stops (false) taking the keyboard. */
    public static synchronized void showKeyboard(boolean shown) {
        keyboard.add(shown);
    }

    public static synchronized List<Boolean> takeKeyboardCalls() {
        List<Boolean> taken = new ArrayList<>(keyboard);
        keyboard.clear();
        return taken;
    }
}
