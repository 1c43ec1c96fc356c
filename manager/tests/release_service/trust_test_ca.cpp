// qz_trust_test_ca <ca.der>: adds the local release service's test CA to
// the machine root store of the Wine prefix it runs in (the host's trust
// store is not Wine's and stays untouched). Adding a certificate that is
// there already changes nothing. Exit code 0, or 1 with a line on
// standard error.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct StoreCloser {
    HCERTSTORE store;
    ~StoreCloser() {
        if (store) CertCloseStore(store, 0);
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz_trust_test_ca <ca.der>\n");
        return 1;
    }
    std::ifstream in(std::filesystem::path(argv[1]), std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), {});
    if (der.empty()) {
        std::fprintf(stderr, "qz_trust_test_ca: cannot read %ls\n", argv[1]);
        return 1;
    }
    const StoreCloser root{CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT")};
    if (!root.store) {
        std::fprintf(stderr, "qz_trust_test_ca: CertOpenStore failed (%lu)\n", GetLastError());
        return 1;
    }
    if (!CertAddEncodedCertificateToStore(root.store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                          static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, nullptr)) {
        std::fprintf(stderr, "qz_trust_test_ca: CertAddEncodedCertificateToStore failed (%lu)\n", GetLastError());
        return 1;
    }
    return 0;
}
