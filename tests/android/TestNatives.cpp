// Test-only natives loaded beside libpellora.so: what a JVM test needs of the process that Java cannot do.
#include <jni.h>

#include <cstdlib>

extern "C" {

// The game seeds lrand48 with the launch time; a test seeds it again right after the launch, as
// pellora-sim --seed does, so that both play the same game. One C library serves the process.
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_TestNatives_seed(JNIEnv*, jclass, jlong seed)
{
    srand48(static_cast<long>(seed));
}

} // extern "C"
