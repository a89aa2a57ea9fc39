// Stands in for the game's activity in the JVM tests: loads the library, declares the five natives, records every static call.
package net.brindlewick.Pellora;

import java.util.ArrayList;
import java.util.List;

public class larkspur {
    static {
        // The tests load either libpellora.so or the same bridge with test probes added.
        System.loadLibrary(System.getProperty("pellora.library", "pellora"));
    }

    public native void init(Object object);
    public native void matchingFinish(Object object);
    public native void packet(byte[] data);
    public native void disconnect(int reason);
    public native void test_array(int[] first, int[] second);

    /** One static call the library made: the method, its arguments and the calling thread. */
    public static final class Call {
        public final String method;
        public final String[] args;
        public final String thread;

        Call(String method, String[] args) {
            this.method = method;
            this.args = args;
            this.thread = Thread.currentThread().getName();
        }

        public String arg(int i) {
            return args[i];
        }

        @Override
        public String toString() {
            return method + "(" + String.join(", ", args) + ") on " + thread;
        }
    }

    // What the static methods answer; the tests set them.
    public static volatile boolean loading = false;
    public static volatile boolean loaded = false;
    public static volatile boolean closed = true;
    public static volatile String uuid = "uuid-from-java";
    public static volatile boolean throwFromLoaded = false;

    private static final List<Call> calls = new ArrayList<>();

    private static synchronized void record(String method, String... args) {
        calls.add(new Call(method, args));
    }

    /** The calls recorded since the last take. */
    public static synchronized List<Call> takeCalls() {
        List<Call> taken = new ArrayList<>(calls);
        calls.clear();
        return taken;
    }

    public static void openURL(String url) {
        record("openURL", String.valueOf(url));
    }

    public static void loadInterstitial() {
        record("loadInterstitial");
    }

    public static void displayInterstitial() {
        record("displayInterstitial");
    }

    public static boolean isLoadingInterstitial() {
        record("isLoadingInterstitial");
        return loading;
    }

    public static boolean isLoadedInterstitial() {
        record("isLoadedInterstitial");
        if (throwFromLoaded) throw new IllegalStateException("advert module failed (thrown on purpose by the test)");
        return loaded;
    }

    public static boolean isCloseInterstitial() {
        record("isCloseInterstitial");
        return closed;
    }

    public static String joyvaneUUID() {
        record("joyvaneUUID");
        return uuid;
    }

    /** The Java end of the engine's message box: commands and share texts. */
    public static void messageBox(String message, String title) {
        record("messageBox", String.valueOf(title), String.valueOf(message));
    }
}
