/*
 * Checks the JSON text, the exit codes and the key order of admission reports built by hand,
 * without any process or gate. The first test compares whole lines byte for byte; the second reads
 * a line back through the strict JsonReader.
 */
#include "probes/admission_report.h"
#include "probes/tests/json_reader.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(AdmissionReport, LinesAndExitCodes) {
    AdmissionReport idle;
    idle.known = true;
    EXPECT_EQ(admission_json(idle),
              "{\"cameras\":[{\"consumers\":0,\"inputActive\":false},{\"consumers\":0,\"inputActive\":false},"
              "{\"consumers\":0,\"inputActive\":false},{\"consumers\":0,\"inputActive\":false}],"
              "\"canUpdate\":true,\"known\":true,\"networkRequests\":0}\n");
    EXPECT_EQ(admission_exit_code(idle), 0);

    // A copy of the idle report, so known stays true and only the two cameras changed below make
    // the answer no.
    AdmissionReport busy = idle;
    // The largest 64-bit value must come out with all its digits, not narrowed or negative.
    busy.cameras[1].consumers = 18446744073709551615ull;
    busy.cameras[3].inputActive = true;
    EXPECT_EQ(admission_json(busy),
              "{\"cameras\":[{\"consumers\":0,\"inputActive\":false},"
              "{\"consumers\":18446744073709551615,\"inputActive\":false},"
              "{\"consumers\":0,\"inputActive\":false},{\"consumers\":0,\"inputActive\":true}],"
              "\"canUpdate\":false,\"known\":true,\"networkRequests\":0}\n");
    EXPECT_EQ(admission_exit_code(busy), 4);

    AdmissionReport unknown;
    unknown.cameras[0].consumers = 3;  // never reported when unknown
    EXPECT_EQ(admission_json(unknown),
              "{\"cameras\":null,\"canUpdate\":false,\"known\":false,\"networkRequests\":0}\n");
    // Unknown and busy share exit code 4; only the JSON tells them apart.
    EXPECT_EQ(admission_exit_code(unknown), 4);
}

TEST(AdmissionReport, ParsesWithKeysInByteOrder) {
    AdmissionReport r;
    r.known = true;
    r.cameras[2].consumers = 2;
    std::string line = admission_json(r);
    ASSERT_EQ(line.back(), '\n');
    // read_compact rejects trailing bytes, so the newline has to go first.
    line.pop_back();
    const test::Json json = test::JsonReader(line).read_compact();
    EXPECT_EQ(json.keys(), (std::vector<std::string>{"cameras", "canUpdate", "known", "networkRequests"}));
    ASSERT_EQ(json.at("cameras").items.size(), 4u);
    for (const auto& camera : json.at("cameras").items)
        EXPECT_EQ(camera.keys(), (std::vector<std::string>{"consumers", "inputActive"}));
    EXPECT_EQ(json.at("cameras").items[2].at("consumers").text, "2");
    EXPECT_FALSE(json.at("canUpdate").boolean);
}

}  // namespace
}  // namespace qz
