// Loads libpellora.so into a JVM that has no activity class: the load is refused cleanly instead of crashing.
public final class LoadWithoutActivity {
    public static void main(String[] args) {
        int passed = 0;
        int failed = 0;
        Throwable thrown = null;
        try {
            System.loadLibrary("pellora");
        } catch (Throwable t) {
            thrown = t;
        }
        // JNI_OnLoad returns 0 with no exception pending, so the loader reports the refused version
        // (a pending NoClassDefFoundError would surface instead).
        if (thrown instanceof UnsatisfiedLinkError && String.valueOf(thrown.getMessage()).contains("JNI version 0x0")) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: expected the load to be refused with JNI version 0x0, got " + thrown);
        }
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
