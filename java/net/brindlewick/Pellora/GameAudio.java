// Stands in for the game's Java sound player in the JVM tests: records every call the library's sound backend makes.
package net.brindlewick.Pellora;

import java.math.BigDecimal;
import java.math.RoundingMode;
import java.util.ArrayList;
import java.util.List;

public final class GameAudio {
    private GameAudio() {}

    // One line per call, as the engine's null backend writes them ("playEffect 3 PATH loop=0").
    private static final List<String> calls = new ArrayList<>();
    private static String music = "";
    private static boolean musicPlaying = false;

    private static synchronized void record(String line) {
        calls.add(line);
    }

    /** The calls recorded since the last take. */
    public static synchronized List<String> takeCalls() {
        List<String> taken = new ArrayList<>(calls);
        calls.clear();
        return taken;
    }

    /** Two decimals, rounded as C's printf rounds the exact binary value. */
    private static String volume(float v) {
        return new BigDecimal(v).setScale(2, RoundingMode.HALF_EVEN).toPlainString();
    }

    private static String loop(boolean loop) {
        return " loop=" + (loop ? "1" : "0");
    }

    public static void preloadMusic(String path) {
        record("preloadMusic " + path);
    }

    public static synchronized void playMusic(String path, boolean loop) {
        record("playMusic " + path + loop(loop));
        music = path;
        musicPlaying = true;
    }

    public static synchronized void stopMusic() {
        record("stopMusic");
        musicPlaying = false;
    }

    public static synchronized void pauseMusic() {
        record("pauseMusic");
        musicPlaying = false;
    }

    public static synchronized void resumeMusic() {
        record("resumeMusic");
        if (!music.isEmpty()) musicPlaying = true;
    }

    /** A question, not a command: not recorded. */
    public static synchronized boolean isMusicPlaying() {
        return musicPlaying;
    }

    public static void setMusicVolume(float v) {
        record("setMusicVolume " + volume(v));
    }

    public static void preloadEffect(String path) {
        record("preloadEffect " + path);
    }

    public static void unloadEffect(String path) {
        record("unloadEffect " + path);
    }

    public static void playEffect(int id, String path, boolean loop) {
        record("playEffect " + id + " " + path + loop(loop));
    }

    public static void stopEffect(int id) {
        record("stopEffect " + id);
    }

    public static void pauseEffect(int id) {
        record("pauseEffect " + id);
    }

    public static void resumeEffect(int id) {
        record("resumeEffect " + id);
    }

    public static void pauseAllEffects() {
        record("pauseAllEffects");
    }

    public static void resumeAllEffects() {
        record("resumeAllEffects");
    }

    public static void stopAllEffects() {
        record("stopAllEffects");
    }

    public static void setEffectsVolume(float v) {
        record("setEffectsVolume " + volume(v));
    }
}
