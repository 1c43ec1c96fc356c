#include "filter/consumer_graph_registration.h"

#include "native/channel/object_names.h"

#include <cstring>
#include <set>
#include <string>

namespace qz {
namespace {

// File name of the host executable, cut to 127 units.
void host_app_name(wchar_t (&out)[128]) {
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(n < path.size() ? n : 0);
    size_t slash = path.find_last_of(L'\\');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t len = name.size() < 127 ? name.size() : 127;
    std::memset(out, 0, sizeof out);
    name.copy(out, len);
}

}  // namespace

bool ConsumerGraphRegistration::register_consumer_graph(uint32_t index, uint32_t limit) {
    if (graphEvent_) return true;
    status_ = Failed;
    if (index >= 4 || limit == 0) return false;
    PresenceResult pr = presence_.register_presence(PresenceRole::Consumer, index, limit);
    if (pr == PresenceResult::LimitReached) {
        status_ = LimitReached;
        return false;
    }
    if (pr != PresenceResult::Registered) return false;

    ConsumerRegistryEntry entry{};
    entry.pid = GetCurrentProcessId();
    LARGE_INTEGER qpc;
    QueryPerformanceCounter(&qpc);
    entry.graphId = uint64_t(qpc.QuadPart);
    host_app_name(entry.appName);

    auto fail = [&] {
        graphEvent_.reset();
        registryMapping_.reset();
        presence_.close_presence_markers();
        return false;
    };

    for (int attempt = 0; attempt < 16; ++attempt) {
        UniqueHandle ev(CreateEventW(nullptr, TRUE, TRUE, consumer_graph_name(index, entry.pid, entry.graphId).c_str()));
        if (!ev) return fail();
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            ++entry.graphId;
            continue;
        }
        graphEvent_ = std::move(ev);
        break;
    }
    if (!graphEvent_) return fail();

    ConsumerRegistryView view;
    if (!open_consumer_registry(index, true, view) || !view.registry()) return fail();
    ConsumerRegistry* reg = view.registry();
    std::set<uint32_t> pids;
    for (auto& e : reg->entries) {
        if (!entry_alive(index, e)) {
            std::memset(&e, 0, sizeof e);
            continue;
        }
        pids.insert(e.pid);
    }
    bool own = pids.count(entry.pid) != 0;
    if (!own && pids.size() >= limit) {
        status_ = LimitReached;
        return fail();
    }
    for (auto& e : reg->entries) {
        if (e.pid != 0) continue;
        e = entry;
        registryMapping_ = std::move(view.mapping);
        graphId_ = entry.graphId;
        status_ = Registered;
        return true;
    }
    return fail();
}

void ConsumerGraphRegistration::unregister_consumer_graph() noexcept {
    graphEvent_.reset();
    registryMapping_.reset();
    presence_.close_presence_markers();
    status_ = None;
}

}  // namespace qz
