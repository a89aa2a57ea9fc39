// Runs libpellora.so with the activity and the renderer but without the Java sound player (GameAudio): the game plays, silent, and ends cleanly.
//
//   java -Djava.library.path=DIR -cp JAR PlayWithoutSound ASSETS
import java.nio.file.Files;
import java.nio.file.Path;

import net.brindlewick.Pellora.GameRenderer;
import net.brindlewick.Pellora.larkspur;

public final class PlayWithoutSound {
    public static void main(String[] args) throws Exception {
        Path data = Files.createTempDirectory("pellora-nosound");
        new larkspur().init(new Object());
        GameRenderer.nativeSetPaths(args[0], data + "/");
        GameRenderer.nativeSurfaceCreated(640, 960);
        // The boot scene preloads and plays its sounds; then the registration screen.
        int messages = 0;
        for (int i = 0; i < 600; i++) {
            GameRenderer.nativeDrawFrame(1f / 60f);
            messages += larkspur.takeCalls().size();
        }
        GameRenderer.nativePause();
        GameRenderer.nativeResume();
        for (int i = 0; i < 60; i++) GameRenderer.nativeDrawFrame(1f / 60f);
        boolean ok = messages > 0;
        System.out.println(ok ? "1 passed, 0 failed" : "FAILED: the game did not run (no call reached the activity)\n0 passed, 1 failed");
        try (var paths = Files.walk(data)) {
            paths.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
        System.exit(ok ? 0 : 1);
    }
}
