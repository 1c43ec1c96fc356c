// The one selection point of the NV12 pass's backend.
#include "filter/readback/nv12_pass_backend.h"

namespace qz::readback {

#if defined(QZ_WINE_STANDINS)
std::unique_ptr<Nv12PassBackend> make_standin_nv12_pass();
std::unique_ptr<Nv12PassBackend> make_nv12_pass_backend() { return make_standin_nv12_pass(); }
#else
std::unique_ptr<Nv12PassBackend> make_nv12_pass_backend() { return make_d3d11_nv12_pass(); }
#endif

}  // namespace qz::readback
