// The bidirectional-communication library's three entry points, for tests:
// QxrRegisterApp answers 1 and the others 0 unless the answers file says
// otherwise.
#include "recorder.h"

#define EXPORTED __attribute__((visibility("default")))

extern "C" {

EXPORTED int32_t QxrRegisterApp(int32_t id) {
    testlibs::Record("QxrRegisterApp " + std::to_string(id));
    return testlibs::Answer("QxrRegisterApp", 1);
}

EXPORTED int32_t QxrUninstallLCS(int32_t handle, int32_t a, int32_t b) {
    testlibs::Record("QxrUninstallLCS " + std::to_string(handle) + " " + std::to_string(a) + " " + std::to_string(b));
    return testlibs::Answer("QxrUninstallLCS", 0);
}

EXPORTED int32_t QxrUnregisterApp(int32_t handle) {
    testlibs::Record("QxrUnregisterApp " + std::to_string(handle));
    return testlibs::Answer("QxrUnregisterApp", 0);
}
}
