// Test-only natives (tests/android/TestNatives.cpp, a library of its own beside libpellora.so).
package net.brindlewick.Pellora;

final class TestNatives {
    static {
        System.loadLibrary("pellora_jvmtest");
    }

    private TestNatives() {}

    /** srand48 of the process's C library, the generator the game draws from. */
    static native void seed(long seed);
}
