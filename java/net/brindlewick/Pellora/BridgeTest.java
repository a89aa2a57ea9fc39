// The JVM test driver: loads the library through the stand-in activity and checks what crosses the JNI boundary.
//
//   java -Djava.library.path=DIR [-Dpellora.library=NAME] -cp JAR net.brindlewick.Pellora.BridgeTest bridge|library ASSETS
//
// "bridge" needs the library built with the test probes (BridgeProbe); "library" runs libpellora.so
// itself with the Java side only. Prints "N passed, N failed" last; exits 1 on any failure.
package net.brindlewick.Pellora;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Objects;
import java.util.function.Predicate;
import java.util.stream.Stream;

public final class BridgeTest {
    private static int passed;
    private static int failed;
    // Every call the library made during the frames stepped so far (drained from larkspur).
    private static final List<larkspur.Call> seen = new ArrayList<>();

    private static void check(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    private static void checkEq(Object expected, Object actual, String what) {
        check(Objects.equals(expected, actual), what + ": expected <" + expected + ">, got <" + actual + ">");
    }

    /** A class without any of the activity's static methods. */
    static final class NoStatics {}

    public static void main(String[] args) {
        if (args.length != 2 || !(args[0].equals("bridge") || args[0].equals("library"))) {
            System.err.println("usage: BridgeTest bridge|library ASSETS");
            System.exit(2);
        }
        Path data = null;
        try {
            data = Files.createTempDirectory("pellora-jvm");
            if (args[0].equals("bridge")) {
                bridge(args[1], data);
            } else {
                library(args[1], data);
            }
        } catch (Throwable t) {
            failed++;
            System.out.println("FAILED: uncaught " + t);
            t.printStackTrace(System.out);
        } finally {
            if (data != null) deleteTree(data);
        }
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    // ---- shared steps ----

    private static boolean isMessage(larkspur.Call c, String title, String message) {
        return c.method.equals("messageBox") && c.arg(0).equals(title) && (message == null || c.arg(1).equals(message));
    }

    private static void frame() {
        GameRenderer.nativeDrawFrame(1.0f / 60.0f);
        seen.addAll(larkspur.takeCalls());
    }

    /** Steps frames until a call matching `wanted` has been made (at most `maxFrames`); that call or null. */
    private static larkspur.Call frameUntil(Predicate<larkspur.Call> wanted, int maxFrames) {
        for (int i = 0; i <= maxFrames; i++) {
            for (larkspur.Call c : seen) {
                if (wanted.test(c)) return c;
            }
            if (i < maxFrames) frame();
        }
        return null;
    }

    private static long count(Predicate<larkspur.Call> wanted) {
        return seen.stream().filter(wanted).count();
    }

    /** Calls the five natives; an unbound one throws UnsatisfiedLinkError. */
    private static void callFiveNatives(larkspur activity, Object token) {
        String[] names = {"init", "matchingFinish", "packet", "disconnect", "test_array"};
        Runnable[] calls = {
            () -> activity.init(token),
            () -> activity.matchingFinish(token),
            () -> activity.packet(new byte[] {1, 2, 3}),
            () -> activity.disconnect(7),
            () -> activity.test_array(new int[] {1, 2}, new int[0]),
        };
        for (int i = 0; i < calls.length; i++) {
            try {
                calls[i].run();
                check(true, names[i]);
            } catch (UnsatisfiedLinkError e) {
                check(false, "native " + names[i] + " is bound: " + e);
            }
        }
    }

    /** First surface: the game starts and asks for an advert in advance (none is loaded). */
    private static void startGame(String assets, Path data, int width, int height) {
        larkspur.loaded = false;
        GameRenderer.nativeSetPaths(assets, data.toString() + "/");
        larkspur.takeCalls();
        GameRenderer.nativeSurfaceCreated(width, height);
        List<larkspur.Call> launch = larkspur.takeCalls();
        int asked = indexOf(launch, "isLoadedInterstitial");
        int load = indexOf(launch, "loadInterstitial");
        check(asked >= 0 && load > asked, "launch asks whether an advert is loaded, then loads one: " + launch);
        check(launch.stream().allMatch(c -> c.thread.equals("main")), "launch calls come on the calling thread: " + launch);
    }

    private static int indexOf(List<larkspur.Call> calls, String method) {
        for (int i = 0; i < calls.size(); i++) {
            if (calls.get(i).method.equals(method)) return i;
        }
        return -1;
    }

    // ---- libpellora.so itself ----

    private static void library(String assets, Path data) {
        larkspur activity = new larkspur();
        callFiveNatives(activity, new Object());

        startGame(assets, data, 480, 800);
        check(frameUntil(c -> isMessage(c, "command", "Aid"), 600) != null, "the boot scene sends \"Aid\" to the activity");
        check(frameUntil(c -> c.method.equals("joyvaneUUID"), 600) != null, "the game asks the activity for a user id");

        seen.clear();
        GameRenderer.nativeSurfaceCreated(480, 800);
        List<larkspur.Call> restore = larkspur.takeCalls();
        check(indexOf(restore, "isLoadedInterstitial") < 0, "a second surface does not launch again: " + restore);
        GameRenderer.nativePause();
        GameRenderer.nativeResume();
        for (int i = 0; i < 300; i++) frame();
        checkEq(0L, count(c -> isMessage(c, "command", "Aid")), "no second \"Aid\" after the surface is re-created");
    }

    // ---- the bridge with its probes ----

    private static final class Case {
        final String op;
        final String arg;
        final Runnable setup;
        final String result;
        final String method;  // null: nothing reaches Java
        final String[] args;

        Case(String op, String arg, Runnable setup, String result, String method, String... args) {
            this.op = op;
            this.arg = arg;
            this.setup = setup;
            this.result = result;
            this.method = method;
            this.args = args;
        }
    }

    private static final Runnable NONE = () -> {};

    private static void bridge(String assets, Path data) {
        larkspur activity = new larkspur();

        // Before "init" the bridge has no class: every call gives its default and nothing crashes.
        check(BridgeProbe.heldClass() == null, "no activity class before init");
        checkEq("false", BridgeProbe.call("isClose", ""), "isClose before init");
        checkEq("", BridgeProbe.call("uuid", ""), "joyvaneUUID before init");
        checkEq(0, larkspur.takeCalls().size(), "nothing reaches Java before init");

        Object token = new Object();
        callFiveNatives(activity, token);
        check(BridgeProbe.heldClass() == larkspur.class, "init keeps the activity's class");
        check(BridgeProbe.heldObject() == token, "init keeps its argument");
        Object second = new Object();
        activity.init(second);
        check(BridgeProbe.heldObject() == second && BridgeProbe.heldClass() == larkspur.class, "a second init replaces the held object");

        bridgeFunctions();
        utf8Table();
        threads();
        missingMethods();
        renderer(assets, data);
        titleMessages();
    }

    private static void bridgeFunctions() {
        String url = "https://example.test/app/android?q=日本語";
        Case[] cases = {
            new Case("openURL", url, NONE, "", "openURL", url),
            new Case("openURL-null", "", NONE, "", "openURL", "null"),
            new Case("load", "", NONE, "", "loadInterstitial"),
            new Case("display", "", NONE, "", "displayInterstitial"),
            new Case("isLoading", "", () -> larkspur.loading = true, "true", "isLoadingInterstitial"),
            new Case("isLoading", "", () -> larkspur.loading = false, "false", "isLoadingInterstitial"),
            new Case("isLoaded", "", () -> larkspur.loaded = true, "true", "isLoadedInterstitial"),
            new Case("isLoaded", "", () -> larkspur.loaded = false, "false", "isLoadedInterstitial"),
            new Case("isClose", "", () -> larkspur.closed = false, "false", "isCloseInterstitial"),
            new Case("isClose", "", () -> larkspur.closed = true, "true", "isCloseInterstitial"),
            new Case("uuid", "", () -> larkspur.uuid = "4f3c-uuid", "4f3c-uuid", "joyvaneUUID"),
            new Case("uuid", "", () -> larkspur.uuid = "名前-ü", "名前-ü", "joyvaneUUID"),
            new Case("uuid", "", () -> larkspur.uuid = null, "", "joyvaneUUID"),
            new Case("uuid", "", () -> larkspur.uuid = "", "", "joyvaneUUID"),
            // Real UTF-8 from the UTF-16 characters, not the JVM's modified UTF-8.
            new Case("uuid-bytes", "", () -> larkspur.uuid = "a\uD83D\uDE00b", "61f09f988062", "joyvaneUUID"),
            new Case("uuid-bytes", "", () -> larkspur.uuid = "a\u0000b", "610062", "joyvaneUUID"),
            new Case("uuid-bytes", "", () -> larkspur.uuid = "\u00FC\u540D", "c3bce5908d", "joyvaneUUID"),
            new Case("uuid-bytes", "", () -> larkspur.uuid = "\uD800x", "efbfbd78", "joyvaneUUID"),
            new Case("uuid-bytes", "", () -> larkspur.uuid = "x\uDC00", "78efbfbd", "joyvaneUUID"),
            new Case("uuid-bytes", "", () -> larkspur.uuid = "\uDE00\uD83D", "efbfbdefbfbd", "joyvaneUUID"),
            new Case("uuid-bytes", "", () -> larkspur.uuid = "\uD83D\uD83D\uDE00", "efbfbdf09f9880", "joyvaneUUID"),
            new Case("uuid", "", () -> larkspur.uuid = "a\uD83D\uDE00b", "a\uD83D\uDE00b", "joyvaneUUID"),
            new Case("command", "Aid", NONE, "", "messageBox", "command", "Aid"),
            // A share text with an emoji reaches Java whole (not as modified UTF-8's garbled form).
            new Case("command", "蚊 \uD83D\uDE00 #Pellora", NONE, "", "messageBox", "command", "蚊 \uD83D\uDE00 #Pellora"),
            // A Java exception is cleared and gives the default; the next call works.
            new Case("isLoaded", "", () -> { larkspur.loaded = true; larkspur.throwFromLoaded = true; }, "false",
                     "isLoadedInterstitial"),
            new Case("isClose", "", () -> larkspur.throwFromLoaded = false, "true", "isCloseInterstitial"),
        };
        for (Case c : cases) {
            c.setup.run();
            String what = c.op + "(" + c.arg + ")";
            checkEq(c.result, BridgeProbe.call(c.op, c.arg), what + " result");
            check(!BridgeProbe.midIsNull(), what + " leaves the method id of its lookup");
            List<larkspur.Call> calls = larkspur.takeCalls();
            check(calls.size() == 1 && calls.get(0).method.equals(c.method)
                      && java.util.Arrays.equals(calls.get(0).args, c.args) && calls.get(0).thread.equals("main"),
                  what + " reaches " + c.method + " with " + String.join(", ", c.args) + ": " + calls);
        }
        larkspur.uuid = "uuid-from-java";
        larkspur.loaded = false;
    }

    // The shared table of UTF-8 inputs, sent as bytes from the native side: Java receives the
    // characters the game's codec reads, a U+FFFD for each malformed piece.
    private static void utf8Table() {
        String table = BridgeProbe.utf8Table();
        check(!table.isEmpty(), "the probe hands out the UTF-8 table");
        for (String line : table.split("\n")) {
            String[] field = line.split("\t", -1);
            String[] hex = field[2].split(" ");
            int[] codePoints = new int[hex.length];
            for (int i = 0; i < hex.length; i++) codePoints[i] = Integer.parseInt(hex[i], 16);
            String want = new String(codePoints, 0, codePoints.length);
            checkEq("", BridgeProbe.call("command-hex", field[1]), field[0] + " result");
            List<larkspur.Call> calls = larkspur.takeCalls();
            check(calls.size() == 1 && isMessage(calls.get(0), "command", want),
                  field[0] + ": the bytes " + field[1] + " reach Java as U+" + field[2] + ": " + calls);
        }
    }

    private static void threads() {
        larkspur.uuid = "from-a-thread";
        checkEq("from-a-thread|detached", BridgeProbe.callOnNativeThread("uuid", "", false),
                "an unattached thread is attached for the call and detached after it");
        List<larkspur.Call> calls = larkspur.takeCalls();
        check(calls.size() == 1 && !calls.get(0).thread.equals("main"), "the call runs on the native thread: " + calls);
        checkEq("|detached", BridgeProbe.callOnNativeThread("command", "iconAd@1", false), "message box from a native thread");
        calls = larkspur.takeCalls();
        check(calls.size() == 1 && isMessage(calls.get(0), "command", "iconAd@1"), "its message arrives: " + calls);

        larkspur.loaded = true;
        checkEq("true|attached", BridgeProbe.callOnNativeThread("isLoaded", "", true),
                "a thread that attached itself stays attached");
        calls = larkspur.takeCalls();
        check(calls.size() == 1 && calls.get(0).thread.equals("probe-attached"), "on that thread: " + calls);
        larkspur.loaded = false;
        larkspur.uuid = "uuid-from-java";
    }

    private static void missingMethods() {
        BridgeProbe.setHeldClass(NoStatics.class);
        String[][] defaults = {
            {"openURL", "x"}, {"load", ""}, {"display", ""}, {"command", "Aid"},
            {"isLoading", "false"}, {"isLoaded", "false"}, {"isClose", "false"}, {"uuid", ""},
        };
        for (String[] d : defaults) {
            boolean isVoid = d[0].equals("openURL") || d[0].equals("load") || d[0].equals("display") || d[0].equals("command");
            String result = BridgeProbe.call(d[0], isVoid ? d[1] : "");
            checkEq(isVoid ? "" : d[1], result, "missing method " + d[0] + " gives the default");
            check(BridgeProbe.midIsNull(), "missing method " + d[0] + " leaves no method id");
        }
        checkEq("|detached", BridgeProbe.callOnNativeThread("uuid", "", false), "missing method on a native thread");
        BridgeProbe.setHeldClass(null);
        checkEq("false", BridgeProbe.call("isLoaded", ""), "no class at all gives the default");
        checkEq(0, larkspur.takeCalls().size(), "no call reaches the activity");
        BridgeProbe.setHeldClass(larkspur.class);
    }

    private static void renderer(String assets, Path data) {
        checkEq("0", BridgeProbe.state("apps"), "no application before the first surface");
        startGame(assets, data, 640, 960);
        checkEq("1", BridgeProbe.state("apps"), "the first surface creates the application");
        checkEq("640x960", BridgeProbe.state("frame"), "the surface size is the frame size");
        checkEq("LogoScene", BridgeProbe.state("scene"), "the boot scene runs");

        check(frameUntil(c -> isMessage(c, "command", "Aid"), 600) != null, "the boot scene sends \"Aid\"");
        check(frameUntil(c -> c.method.equals("joyvaneUUID"), 600) != null, "the game asks the activity for a user id");
        checkEq(1L, count(c -> c.method.equals("joyvaneUUID")), "asked once");
        checkEq("uuid-from-java", BridgeProbe.state("uuid"), "the user id from Java is the player's");
        checkEq(1L, count(c -> isMessage(c, "command", "Aid")), "\"Aid\" is sent once");

        BridgeProbe.watchForeground();
        String scene = BridgeProbe.state("scene");
        GameRenderer.nativeSurfaceCreated(640, 960);
        checkEq("1", BridgeProbe.state("apps"), "a second surface creates no second application");
        checkEq("1", BridgeProbe.state("foreground"), "it posts event_come_to_foreground once");
        checkEq(scene, BridgeProbe.state("scene"), "the running scene stays");
        checkEq(0, larkspur.takeCalls().size(), "and the launch does not run again");

        GameRenderer.nativePause();
        checkEq("true", BridgeProbe.state("paused"), "pause pauses the director");
        checkEq("false", BridgeProbe.state("animating"), "and stops the frame loop");
        checkEq("true", BridgeProbe.state("penalty"), "and sets the network-versus penalty");
        GameRenderer.nativeResume();
        checkEq("false", BridgeProbe.state("paused"), "resume resumes the director");
        checkEq("true", BridgeProbe.state("animating"), "and starts the frame loop");
    }

    /** A tap at design coordinates on the 640 x 960 frame (scale 2, origin top-left in pixels). */
    private static void tap(float x, float y) {
        GameRenderer.nativeTouch(GameRenderer.TOUCH_BEGAN, 1, 2 * x, 960 - 2 * y);
        GameRenderer.nativeTouch(GameRenderer.TOUCH_ENDED, 1, 2 * x, 960 - 2 * y);
        frame();
    }

    private static void titleMessages() {
        seen.clear();
        BridgeProbe.runTitle();
        check(frameUntil(c -> isMessage(c, "command", "iconAd@1"), 600) != null, "the live title menu sends \"iconAd@1\"");
        checkEq("TitleScene", BridgeProbe.state("scene"), "the title runs");

        seen.clear();
        tap(290, 100);
        larkspur.Call line = frameUntil(c -> isMessage(c, "LINE", null), 5);
        check(line != null && line.arg(1).contains("【自己ベスト：0点】") && line.arg(1).contains("【称号獲得率:0％】")
                  && line.arg(1).contains("/store/apps/details"),
              "the LINE button sends the share text, Japanese intact: " + line);

        seen.clear();
        tap(290, 160);
        larkspur.Call tweet = frameUntil(c -> isMessage(c, "Twitter", null), 5);
        check(tweet != null && line != null && tweet.arg(1).startsWith(line.arg(1) + " #"),
              "the Twitter button sends the share text with the hash tag: " + tweet);

        seen.clear();
        tap(275, 325);
        check(frameUntil(c -> isMessage(c, "command", "GameFeat"), 5) != null, "the offer-wall button sends \"GameFeat\"");

        seen.clear();
        tap(160, 40);
        larkspur.Call open = frameUntil(c -> c.method.equals("openURL"), 5);
        check(open != null && open.arg(0).equals("https://apps.example.test/app/android"),
              "the maker's button opens the app-list page through the activity: " + open);

        seen.clear();
        tap(160, 160);
        check(frameUntil(c -> isMessage(c, "command", "iconAd@0"), 120) != null, "starting a round sends \"iconAd@0\"");
    }

    private static void deleteTree(Path root) {
        try (Stream<Path> paths = Files.walk(root)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        } catch (IOException e) {
            System.out.println("note: could not remove " + root + ": " + e);
        }
    }
}
