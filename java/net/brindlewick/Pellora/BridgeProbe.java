// Test-only natives (tests/android/BridgeProbe.cpp) that run bridge calls from native code and read the bridge's state.
package net.brindlewick.Pellora;

final class BridgeProbe {
    private BridgeProbe() {}

    /** One operation: openURL, openURL-null, load, display, isLoading, isLoaded, isClose, uuid, uuid-bytes (hex), command, command-hex (its bytes in hex). */
    static native String call(String op, String arg);
    /** The same on a new native thread; "result|attached" or "result|detached" right after the call. */
    static native String callOnNativeThread(String op, String arg, boolean preattach);
    static native Class<?> heldClass();
    static native Object heldObject();
    static native void setHeldClass(Class<?> cls);
    static native boolean midIsNull();
    static native void watchForeground();
    static native void runTitle();
    /** apps, scene, frame, paused, animating, penalty, foreground, uuid. */
    static native String state(String what);
    /** The shared UTF-8 table, one case a line: label TAB bytes in hex TAB code points in hex (space-separated). */
    static native String utf8Table();
}
