// qz_error: the calling thread's last-error text. qz_presence: called once
// by the control host at start-up; it does nothing.
#include "native/api/last_error_text.h"
#include "native/include/qzvcam_native.h"

extern "C" const char* qz_error(void) { return qz::api::LastErrorText().get(); }

extern "C" intptr_t qz_presence(void) { return 0; }
