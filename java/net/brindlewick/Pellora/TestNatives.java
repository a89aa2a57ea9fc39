// Test-only natives (tests/android/TestNatives.cpp, a library of its own beside libpellora.so).
package net.brindlewick.Pellora;

final class TestNatives {
    static {
        System.loadLibrary("pellora_jvmtest");
    }

    private TestNatives() {}

    /** srand48 of the process's C library, the generator the game draws from. */
    static native void seed(long seed);
    /** An OpenGL ES 2 context of that size (Mesa's surfaceless EGL) current on this thread; "" or why not. */
    static native String makeContext(int width, int height);
    /** Destroys the context and every GL object in it, as Android does to a surface in the background. */
    static native void destroyContext();
    /** glReadPixels of the whole context, RGBA8, rows top to bottom; null without a context. */
    static native byte[] readPixels();
    /**
     * {mean difference per channel, share of pixels with a channel off by more than 48, largest
     * difference} against a PNG; null when it cannot be read. keepAs (or null) names the
     * side-by-side picture kept in $PELLORA_SHOTS_DIR.
     */
    /**
     * The texture uploads (glTexImage2D) since the last take, four ints each: width, height, GL
     * format, GL type; null when the library was not preloaded (LD_PRELOAD) and saw none.
     */
    static native int[] takeUploads();
    static native double[] compareWithPng(byte[] rgba, int width, int height, String png, String keepAs);
}
