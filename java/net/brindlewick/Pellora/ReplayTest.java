// The JVM test of libpellora.so against the headless game: pellora-sim plays, its input is played back into the library.
//
//   java -Xcheck:jni -Djava.library.path=DIRS -cp JAR net.brindlewick.Pellora.ReplayTest MODE BIN_DIR ASSETS
//
// MODE "offline": no server. The library plays back what pellora-sim's bot did (same seed, same
//   frames, touches and typing); the calls the stand-in GameAudio received equal the sound log of
//   the sim's null backend, the name typed through the keyboard natives (with a character beyond
//   U+FFFF) is the one saved, as the sim saved it, and the keyboard was shown and hidden.
// MODE "pictures": a GL context current on this thread (test natives); the library draws with its
//   GLES2 renderer, and at each picture the sim took with the SDL renderer (boot, registration with
//   the typed name, how-to, title, a round in play, trophies, the result) glReadPixels agrees with
//   it. Then the context is lost and made anew: the frame after the restore equals the one before.
// MODE "online": two fresh pellora-server instances; the sim plays against the first, the library
//   against the second, which it finds through the settings file of its asset pack. After the
//   round the ranking button submits the pending best: the second server's top list shows the
//   typed name with the sim's best score, stored verified (the settings file asks for round logs:
//   the server replayed the library's log to that score).
// Prints "N passed, N failed" last; exits 1 on any failure.
package net.brindlewick.Pellora;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;

public final class ReplayTest {
    // A Japanese name of eight characters, the field's maximum: the keyboard's text crosses JNI
    // as a Java string and must arrive as the same UTF-8.
    static final String NAME = "蚊をたたく名人です";  // nine characters typed, eight kept
    static final String NAME_KEPT = "蚊をたたく名人で";
    // With a character beyond U+FFFF (two UTF-16 units in Java, four bytes of UTF-8 in the game,
    // one character of the field's eight).
    static final String NAME_WIDE = "蚊\uD83E\uDD9Fをたたく名人です";
    static final String NAME_WIDE_KEPT = "蚊\uD83E\uDD9Fをたたく名人";
    static final float DT = 1f / 60f;
    static final int WIDTH = 640;
    static final int HEIGHT = 960;

    private static int passed;
    private static int failed;

    static void check(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    static void checkEq(Object expected, Object actual, String what) {
        check(Objects.equals(expected, actual), what + ": expected <" + expected + ">, got <" + actual + ">");
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 3 || !List.of("offline", "online", "pictures").contains(args[0])) {
            System.err.println("usage: ReplayTest offline|online|pictures BIN_DIR ASSETS");
            System.exit(2);
        }
        // NOTE: the sim's command line carries the Japanese name; Java encodes arguments in the
        // locale's charset, which must therefore be UTF-8 (CTest sets LC_ALL=C.UTF-8).
        String jnu = System.getProperty("sun.jnu.encoding", "");
        if (!jnu.equalsIgnoreCase("UTF-8")) {
            System.out.println("FAILED: the JVM's platform encoding is " + jnu + ", not UTF-8 (set LC_ALL=C.UTF-8)");
            System.exit(1);
        }
        Path bin = Paths.get(args[1]);
        Path assets = Paths.get(args[2]).toAbsolutePath().normalize();
        Path work = Files.createTempDirectory("pellora-replay");
        try {
            if (args[0].equals("offline")) {
                offline(bin, assets, work);
            } else if (args[0].equals("pictures")) {
                pictures(bin, assets, work);
            } else {
                online(bin, assets, work);
            }
        } catch (Exception e) {
            e.printStackTrace(System.out);
            failed++;
        } finally {
            deleteTree(work);
        }
        System.out.println(passed + " passed, " + failed + " failed");
        System.out.flush();
        // NOTE: System.exit runs the library's exit handlers on this thread, as a phone's process end would not.
        System.exit(failed == 0 ? 0 : 1);
    }

    // ---- offline: sound and typing ----

    private static void offline(Path bin, Path assets, Path work) throws Exception {
        Path script = work.resolve("script.txt");
        Path sound = work.resolve("sound.txt");
        Sim sim = runSim(bin, assets, work.resolve("sim-data"), "--seed", "7", "--reaction", "0.1", "--name", NAME_WIDE,
                         "--script", script.toString(), "--sound-log", sound.toString());
        check(sim.best == 8000, "the sim's bot slapped every mosquito at once: best " + sim.best);

        Path data = Files.createDirectories(work.resolve("data"));
        new larkspur().init(new Object());
        GameRenderer.nativeSetPaths(assets.toString(), data + "/");
        // Installing the backend passed the volumes on; what counts starts with the launch.
        GameAudio.takeCalls();
        GameRenderer.nativeSurfaceCreated(WIDTH, HEIGHT);
        playBack(script);

        List<String> expected = Files.readAllLines(sound, StandardCharsets.UTF_8);
        List<String> got = GameAudio.takeCalls();
        check(expected.size() > 100, "the sim's null backend recorded the boot and a round: " + expected.size() + " calls");
        check(got.stream().anyMatch(c -> c.startsWith("playMusic ")) && got.stream().anyMatch(c -> c.startsWith("playEffect ")),
              "music and effects reached GameAudio");
        compareLines(expected, got, "the calls GameAudio received, against the null backend's for the same steps");

        // The activity's pause and resume: the title's music is playing (GameAudio answers the
        // question), so it is paused with the effects and comes back with them.
        GameRenderer.nativePause();
        checkEq(List.of("pauseMusic", "pauseAllEffects"), GameAudio.takeCalls(), "going to the background");
        GameRenderer.nativeResume();
        checkEq(List.of("resumeMusic", "resumeAllEffects"), GameAudio.takeCalls(), "coming back");

        checkEq(Arrays.asList(true, false), GameRenderer.takeKeyboardCalls(),
                "the name field shows the keyboard on its touch and hides it when the entry button takes the name");
        String dump = run(List.of(bin.resolve("pellora-save").toString(), "dump", data.resolve("PlayLayer_0").toString()));
        check(dump.contains("\"playerName\":\"" + NAME_WIDE_KEPT + "\""),
              "the typed name, cut at eight characters, is the saved player name: " + dump);
        String simDump = run(List.of(bin.resolve("pellora-save").toString(), "dump",
                                     work.resolve("sim-data").resolve("PlayLayer_0").toString()));
        check(simDump.contains("\"playerName\":\"" + NAME_WIDE_KEPT + "\""), "and the sim saved the same: " + simDump);

        // The keyboard natives with nothing attached reach no box and do not crash.
        GameRenderer.nativeInsertText("x");
        GameRenderer.nativeDeleteBackward();
        GameRenderer.nativeEndTextInput();
        GameRenderer.nativeInsertText(null);
        check(GameRenderer.takeKeyboardCalls().isEmpty(), "no keyboard request without an edit box");
    }

    // ---- pictures: the GLES2 renderer against the SDL renderer, and the restore ----

    // Tolerance, as the GLES2 renderer's own screen tests state it: both renderers draw the same
    // quads from the same decoded and dithered pixels with the same blending; they differ where a
    // turned or scaled quad is rasterised (bilinear sampling at pixel centres against SDL's own
    // stepping) and in 8-bit rounding, on the edges of the few turned pictures and of scaled text.
    // A frame agrees when the mean difference per channel is under 1.5 (of 255) and under 2% of
    // the pixels differ by more than 48 in a channel; a missing sprite, a wrong tint, a swapped
    // pixel format or a frame of another moment shifts whole areas and fails both by far.
    static final double MEAN_TOLERANCE = 1.5;
    static final double FAR_TOLERANCE = 0.02;

    private static void pictures(Path bin, Path assets, Path work) throws Exception {
        Path script = work.resolve("script.txt");
        Path shots = work.resolve("shots");
        // 4 s: the registration screen with the name typed; 13 s: a round in play (the hand coming
        // down on a mosquito that noticed it). Early slaps keep the round short: every frame is
        // drawn on llvmpipe.
        runSim(bin, assets, work.resolve("sim-data"), "--seed", "7", "--reaction", "early", "--name", NAME, "--script",
               script.toString(), "--shots", shots.toString(), "--shot-at", "4", "--shot-at", "13");

        String error = TestNatives.makeContext(WIDTH, HEIGHT);
        checkEq("", error, "a GL context without a display");
        if (!error.isEmpty()) return;
        Path data = Files.createDirectories(work.resolve("data"));
        new larkspur().init(new Object());
        GameRenderer.nativeSetPaths(assets.toString(), data + "/");
        GameRenderer.nativeSurfaceCreated(WIDTH, HEIGHT);

        List<String> compared = new ArrayList<>();
        java.util.Map<String, byte[]> drawn = new java.util.HashMap<>();
        playBack(script, shot -> {
            byte[] pixels = TestNatives.readPixels();
            drawn.put(shot.substring(shot.indexOf('-') + 1), pixels);
            double[] d = TestNatives.compareWithPng(pixels, WIDTH, HEIGHT, shots.resolve(shot + ".png").toString(),
                                                    "android-" + shot);
            String figures = d == null ? "no picture" : String.format("mean %.3f, far %.3f%%, max %.0f", d[0], d[1] * 100, d[2]);
            System.out.println("picture " + shot + ": " + figures);
            check(d != null && d[0] < MEAN_TOLERANCE && d[1] < FAR_TOLERANCE,
                  shot + " drawn by the library agrees with the SDL picture: " + figures);
            compared.add(shot);
        });
        for (String sight : List.of("LogoScene-enter", "RegisterScene-at4", "TitleScene-enter", "GameScene-at13",
                                    "GameScene-result")) {
            check(drawn.containsKey(sight), "a picture of " + sight + " among " + compared);
        }
        // The name is a small part of the screen: that the library drew it is seen against its own
        // picture of the empty field (the placeholder), which it replaces.
        int typed = differingPixels(drawn.get("RegisterScene-enter"), drawn.get("RegisterScene-at4"));
        check(typed > 2000, "the typed name shows in the field: " + typed + " pixels changed");

        // Frames of no time keep the game where it is, so the frame after the restore must equal
        // the one before the loss.
        GameRenderer.nativeDrawFrame(0f);
        byte[] before = TestNatives.readPixels();
        int[] uploadsBefore = TestNatives.takeUploads();
        check(uploadsBefore != null && uploadsBefore.length > 0, "the test natives see the library's texture uploads (preloaded)");
        GameRenderer.nativePause();
        TestNatives.destroyContext();
        checkEq("", TestNatives.makeContext(WIDTH, HEIGHT), "a new GL context");
        GameRenderer.nativeResume();
        GameRenderer.nativeSurfaceCreated(WIDTH, HEIGHT);
        GameRenderer.nativeDrawFrame(0f);
        byte[] after = TestNatives.readPixels();
        checkUploadsAfterRestore(uploadsBefore, TestNatives.takeUploads());
        check(before != null && after != null && before.length == after.length, "pictures before and after the loss");
        if (before != null && after != null && before.length == after.length) {
            checkEq(0, differingPixels(before, after),
                    "pixels that differ between the frame before the loss and the one after the restore");
        }
        // (A new context starts without a picture, so that equality means the restored renderer drew
        // the whole frame.) The game goes on in the new context: half a second later the title is
        // still drawn whole.
        for (int i = 0; i < 30; i++) GameRenderer.nativeDrawFrame(DT);
        byte[] later = TestNatives.readPixels();
        if (before != null && later != null && later.length == before.length) {
            long sum = 0;
            for (int i = 0; i < later.length; i++) {
                if (i % 4 != 3) sum += Math.abs((later[i] & 0xff) - (before[i] & 0xff));
            }
            double mean = sum / (later.length * 0.75);
            check(mean < 5, "frames after the restore still show the title: mean difference " + mean);
        }
    }

    /** Pixels whose colour differs at all; -1 when a picture is missing. */
    static int differingPixels(byte[] a, byte[] b) {
        if (a == null || b == null || a.length != b.length) return -1;
        int n = 0;
        for (int i = 0; i < a.length; i += 4) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) n++;
        }
        return n;
    }

    static final int GL_ALPHA = 0x1906;
    static final int GL_UNSIGNED_BYTE = 0x1401;
    static final int GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033;
    static final int GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034;
    static final int GL_UNSIGNED_SHORT_5_6_5 = 0x8363;

    private static boolean sixteenBit(int type) {
        return type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_UNSIGNED_SHORT_5_6_5;
    }

    /**
     * The title holds pictures of the 16-bit format RGBA4444 (the default since the registration
     * screen): after the restore every picture is uploaded again in the format it had before the
     * loss (pictures are told apart by their size), 16-bit ones as 16-bit GL textures.
     */
    private static void checkUploadsAfterRestore(int[] before, int[] after) {
        if (before == null) return;
        check(after != null && after.length > 0, "the restore uploads the textures again");
        if (after == null) return;
        java.util.Map<String, java.util.Set<String>> formatsBySize = new java.util.HashMap<>();
        for (int i = 0; i + 3 < before.length; i += 4) {
            formatsBySize.computeIfAbsent(before[i] + "x" + before[i + 1], k -> new java.util.HashSet<>())
                .add(before[i + 2] + "/" + before[i + 3]);
        }
        int sixteen = 0, pictures = 0;
        for (int i = 0; i + 3 < after.length; i += 4) {
            if (after[i + 2] == GL_ALPHA || (after[i] == 1 && after[i + 1] == 1)) continue;  // text, the white pixel
            pictures++;
            String size = after[i] + "x" + after[i + 1];
            String format = after[i + 2] + "/" + after[i + 3];
            java.util.Set<String> earlier = formatsBySize.getOrDefault(size, java.util.Set.of());
            check(earlier.contains(format), "the " + size + " picture comes back as format/type " + format
                                                + ", as before the loss: " + earlier);
            if (sixteenBit(after[i + 3])) sixteen++;
        }
        check(pictures > 0 && sixteen > 0, "16-bit pictures come back as 16-bit GL textures: " + sixteen + " of " + pictures);
    }

    // ---- online: registration and the round's best on a server found through the settings file ----

    private static void online(Path bin, Path assets, Path work) throws Exception {
        try (Server simServer = new Server(bin, work.resolve("sim.db")); Server server = new Server(bin, work.resolve("game.db"))) {
            Path script = work.resolve("script.txt");
            Sim sim = runSim(bin, assets, work.resolve("sim-data"), "--seed", "11", "--reaction", "0.1", "--name", NAME,
                             "--server", simServer.url, "--script", script.toString());
            check(sim.best > 0, "the sim played a round with a score: " + sim.best);

            Path pack = packWithServer(assets, work.resolve("pack"), server.url);
            Path data = Files.createDirectories(work.resolve("data"));
            new larkspur().init(new Object());
            GameRenderer.nativeSetPaths(pack.toString(), data + "/");
            GameRenderer.nativeSurfaceCreated(WIDTH, HEIGHT);
            playBack(script);

            // Registration sent the best of the new score book (0); the round's best waits for the
            // ranking button.
            String before = top(bin, server.url);
            checkEq(0, scoreOf(before, NAME_KEPT), "after the round, before the ranking button, the server has: " + before);
            // The title's ranking button (160, 100) submits the pending best.
            tap(160, 100);
            for (int i = 0; i < 120; i++) GameRenderer.nativeDrawFrame(DT);

            String list = top(bin, server.url);
            checkEq(sim.best, scoreOf(list, NAME_KEPT),
                    "the server's top list shows the name typed in the library with the round's best: " + list
                        + "\nrequests:\n" + server.requests());
            String csv = run(List.of(bin.resolve("pellora-server").toString(), "--db", work.resolve("game.db").toString(),
                                     "export-csv"));
            check(Pattern.compile("(?m)^\\d+," + sim.best + ",\"" + Pattern.quote(NAME_KEPT) + "\",\"[^\"]*\",1$").matcher(csv).find(),
                  "the server replayed the library's round log to its best and stored it verified: " + csv
                      + "\nrequests:\n" + server.requests());
        }
    }

    /** The score of the row with `name` in pellora-net's list, or null without one. */
    private static Integer scoreOf(String list, String name) {
        Matcher row = Pattern.compile("\\{\"rank\":\\d+,\"name\":\"" + Pattern.quote(name) + "\",\"score\":(\\d+)").matcher(list);
        return row.find() ? Integer.valueOf(row.group(1)) : null;
    }

    /** The built pack linked entry by entry, with a settings file naming the server and asking for round logs. */
    private static Path packWithServer(Path assets, Path pack, String url) throws IOException {
        Files.createDirectories(pack);
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(assets)) {
            for (Path entry : entries) {
                if (!entry.getFileName().toString().equals("settings.plist")) {
                    Files.createSymbolicLink(pack.resolve(entry.getFileName()), entry);
                }
            }
        }
        String settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          + "    <key>rankingServer</key>\n    <string>" + url + "</string>\n"
                          + "    <key>sendRoundLog</key>\n    <true/>\n"
                          + "</dict>\n</plist>\n";
        Files.write(pack.resolve("settings.plist"), settings.getBytes(StandardCharsets.UTF_8));
        return pack;
    }

    private static String top(Path bin, String url) throws Exception {
        // The game's world ranking is the high-first board of mode 0.
        return run(List.of(bin.resolve("pellora-net").toString(), "--server", url, "top", "0", "--reverse"));
    }

    // ---- the script ----

    /** Plays back pellora-sim's --script into the library's natives. */
    static void playBack(Path script) throws IOException {
        playBack(script, shot -> {});
    }

    static void playBack(Path script, java.util.function.Consumer<String> onShot) throws IOException {
        for (String line : Files.readAllLines(script, StandardCharsets.UTF_8)) {
            String[] p = line.split(" ", 2);
            switch (p[0]) {
            case "seed":
                TestNatives.seed(Long.parseLong(p[1]));
                break;
            case "frames":
                for (long n = Long.parseLong(p[1]); n > 0; n--) GameRenderer.nativeDrawFrame(DT);
                break;
            case "frame":
                GameRenderer.nativeDrawFrame(Float.parseFloat(p[1]));
                break;
            case "touch": {
                String[] t = p[1].split(" ");
                GameRenderer.nativeTouch(Integer.parseInt(t[0]), Integer.parseInt(t[1]), Float.parseFloat(t[2]),
                                         Float.parseFloat(t[3]));
                break;
            }
            case "text":
                GameRenderer.nativeInsertText(p.length > 1 ? p[1] : "");
                break;
            case "shot":
                onShot.accept(p[1]);
                break;
            default:
                throw new IllegalStateException("unknown script line: " + line);
            }
        }
    }

    /** A tap at design coordinates on the 640 x 960 frame (scale 2, origin top-left in pixels). */
    static void tap(float x, float y) {
        GameRenderer.nativeTouch(GameRenderer.TOUCH_BEGAN, 0, 2 * x, HEIGHT - 2 * y);
        GameRenderer.nativeTouch(GameRenderer.TOUCH_ENDED, 0, 2 * x, HEIGHT - 2 * y);
    }

    static void compareLines(List<String> expected, List<String> got, String what) {
        int i = 0;
        while (i < expected.size() && i < got.size() && expected.get(i).equals(got.get(i))) i++;
        if (i == expected.size() && i == got.size()) {
            check(true, what);
            return;
        }
        check(false, what + ": the first difference is at call " + (i + 1) + " of " + expected.size() + " / " + got.size()
                     + ": expected <" + (i < expected.size() ? expected.get(i) : "(end)") + ">, got <"
                     + (i < got.size() ? got.get(i) : "(end)") + ">");
    }

    // ---- processes ----

    static final class Sim {
        int best = -1;
        List<String> lines = new ArrayList<>();
    }

    static Sim runSim(Path bin, Path assets, Path data, String... args) throws Exception {
        Files.createDirectories(data);
        List<String> cmd = new ArrayList<>(List.of(bin.resolve("pellora-sim").toString(), "--assets", assets.toString(),
                                                   "--data-dir", data.toString()));
        cmd.addAll(Arrays.asList(args));
        Sim sim = new Sim();
        sim.lines = Arrays.asList(run(cmd).split("\n"));
        for (String l : sim.lines) {
            Matcher m = Pattern.compile("^\\{\"done\":true,\"rounds\":\\d+,\"best\":(\\d+)\\}$").matcher(l);
            if (m.find()) sim.best = Integer.parseInt(m.group(1));
        }
        return sim;
    }

    /** Runs a program to its end; its standard output, or an exception when it failed. */
    static String run(List<String> cmd) throws Exception {
        ProcessBuilder pb = new ProcessBuilder(cmd).redirectError(ProcessBuilder.Redirect.DISCARD);
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (!p.waitFor(120, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IllegalStateException("timed out: " + cmd);
        }
        if (p.exitValue() != 0) throw new IllegalStateException("exit " + p.exitValue() + ": " + cmd + "\n" + out);
        return out;
    }

    /** A fresh pellora-server on a free loopback port. */
    static final class Server implements AutoCloseable {
        final Process process;
        final String url;
        final Path log;  // one line per request

        String requests() {
            try {
                return new String(Files.readAllBytes(log), StandardCharsets.UTF_8);
            } catch (IOException e) {
                return "(no log: " + e + ")";
            }
        }

        Server(Path bin, Path db) throws Exception {
            process = new ProcessBuilder(bin.resolve("pellora-server").toString(), "--host", "127.0.0.1", "--port", "0",
                                         "--db", db.toString())
                          .redirectError(db.resolveSibling(db.getFileName() + ".log").toFile())
                          .start();
            log = db.resolveSibling(db.getFileName() + ".log");
            BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
            String line = out.readLine();
            Matcher m = line == null ? null : Pattern.compile("^listening on (http://\\S+)").matcher(line);
            if (m == null || !m.find()) {
                process.destroyForcibly();
                throw new IllegalStateException("pellora-server did not start: " + line);
            }
            url = m.group(1);
        }

        @Override
        public void close() throws InterruptedException {
            process.destroy();
            if (!process.waitFor(10, TimeUnit.SECONDS)) process.destroyForcibly();
        }
    }

    static void deleteTree(Path root) {
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) Files.deleteIfExists(p);
        } catch (IOException e) {
            System.out.println("note: could not remove " + root + ": " + e);
        }
    }
}
