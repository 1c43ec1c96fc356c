// "enable", "rename" and "sync": the checks, the record and the elevated
// run started through the (fake) launcher, and its end seen by the loop.
#include "controlhost/host/admin_request.h"
#include "controlhost/host/admin_run.h"
#include "controlhost/host/elevated_request.h"
#include "controlhost/host/protocol_texts.h"
#include "controlhost/host/tests/host_fixture.h"

namespace qz::control::test {
namespace {

// Spells out the expected failure reply by hand, keys in byte order. The text goes in unescaped,
// so it must hold no quote, backslash or control character.
std::string error(const std::string& text) { return R"({"error":")" + text + R"(","ok":false})"; }

const std::string kFormat = error(kRequestFormatText);
const std::string kPending = R"({"ok":true,"pending":true})";

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class Admin : public HostFixture {
protected:
    // The elevated run's request as the launcher received it.
    std::string started_request(size_t run) const {
        // The arguments are the 8 characters "--admin " and then the hex form of the request, so
        // the decoded rest is the exact JSON handed over.
        const std::u16string& p = elevation.runs.at(run)->parameters;
        EXPECT_EQ(p.rfind(u"--admin ", 0), 0u);
        return *hex_decode(p.substr(8));
    }
    // Ends a run as the process would and polls once in the loop's place, so the record and
    // pending are settled on return.
    void end_run(size_t run, uint32_t code) {
        elevation.runs.at(run)->exitCode = code;
        poll_admin_operation(state);
    }
};

TEST_F(Admin, ChecksBeforeAnythingStarts) {
    struct Case {
        std::string line;
        std::string reply;
    } cases[] = {
        {R"({"op":"enable","slot":4,"enabled":true})", kFormat},
        {R"({"op":"enable","slot":1})", kFormat},
        {R"({"op":"enable","slot":1,"enabled":"true"})", kFormat},
        {R"({"op":"enable","slot":1.0,"enabled":true})", kFormat},
        {R"({"op":"rename","slot":1,"name":""})", error(kDeviceNameText)},
        {R"({"op":"rename","slot":1,"name":" Studio"})", error(kDeviceNameText)},
        {R"({"op":"rename","slot":1,"name":"Studio\u3000"})", error(kDeviceNameText)},
        // Names the native rule refuses get the name text, not a code later.
        {R"({"op":"rename","slot":1,"name":"Stu\u0007dio"})", error(kDeviceNameText)},
        {R"({"op":"rename","slot":1,"name":"\u202EStudio"})", error(kDeviceNameText)},
        {R"({"op":"rename","slot":1,"name":"a\ud800b"})", kFormat},  // not UTF-8: the parser refuses it
        {R"({"op":"rename","slot":1,"name":")" + std::string(65, 'a') + "\"}", kFormat},
        {R"({"op":"rename","name":"Studio"})", kFormat},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.line), c.reply) << c.line;
    EXPECT_TRUE(elevation.runs.empty());
    EXPECT_EQ(state.operation, "") << "nothing recorded before the fields passed";
}

TEST_F(Admin, StartsTheElevatedRunAndTheLoopSeesItEnd) {
    const std::string line = R"({"ownerPid":77,"slot":2,"name":"演播室 2","op":"rename","owner":65538})";
    EXPECT_EQ(ask(line), kPending);
    ASSERT_EQ(elevation.runs.size(), 1u);
    // The whole request, compact, keys in byte order, lower-case hex.
    EXPECT_EQ(started_request(0), R"({"name":"演播室 2","op":"rename","owner":65538,"ownerPid":77,"slot":2})");
    EXPECT_EQ(elevation.runs[0]->parameters.find_first_of(u"ABCDEF"), std::u16string::npos);
    EXPECT_EQ(elevation.runs[0]->ownerWindow, 65538u) << "the prompt is owned by the manager's window";
    EXPECT_EQ(elevation.runs[0]->ownerPid, 77u);
    EXPECT_TRUE(state.pending);
    EXPECT_EQ(state.operation, "rename");
    EXPECT_EQ(state.operationSlot, 2);
    EXPECT_EQ(state.operationCode, 0u);

    // While it runs: the next one waits, the record stays.
    EXPECT_EQ(ask(R"({"op":"enable","slot":7,"enabled":true})"), error(kAdminPendingText));
    EXPECT_EQ(state.operation, "rename");
    EXPECT_EQ(elevation.runs.size(), 1u);
    poll_admin_operation(state);
    EXPECT_TRUE(state.pending);

    struct End {
        uint32_t code;
        std::string text;
    } ends[] = {
        {0, ""},
        {52, "名称已被其他实例使用。"},
        {170, "实例正在使用，请停止输入并关闭全部接收端后重试。"},
        {87, "操作未完成（87），请重试。"},
        {31, "操作未完成（31），请重试。"},
        {0xC0000005, "操作未完成（3221225477），请重试。"},
    };
    for (size_t k = 0; k < std::size(ends); ++k) {
        if (k > 0) {
            ASSERT_EQ(ask(R"({"op":"sync"})"), kPending);
        }
        end_run(k, ends[k].code);
        EXPECT_FALSE(state.pending);
        EXPECT_TRUE(elevation.runs[k]->closed);
        EXPECT_EQ(state.operationCode, ends[k].code);
        EXPECT_EQ(state.operationError, ends[k].text);
    }
    EXPECT_EQ(state.operationSlot, -1) << "sync names no slot";
}

// A start that fails answers with the text it records and leaves nothing pending. The launcher's
// own code is kept, except that 0 becomes 31, since 0 is the code of a run that succeeded.
TEST_F(Admin, RefusedStartsAreRecordedAsFailures) {
    using R = ElevatedLauncher::Started::Result;
    struct Case {
        std::pair<R, uint32_t> result;
        std::string text;
        uint32_t code;
    } cases[] = {
        {{R::Failed, 1223}, "已取消管理员确认，未更改设置。", 1223},
        {{R::Failed, 5}, "没有修改权限，请允许管理员确认。", 5},
        {{R::Failed, 0}, "操作未完成（31），请重试。", 31},
        {{R::NoProcessHandle, 0}, kAdminNoProcessText, 31},
        {{R::NoExecutable, 0}, kAdminNoExecutableText, 31},
    };
    for (const auto& c : cases) {
        elevation.script.push_back(c.result);
        EXPECT_EQ(ask(R"({"op":"enable","slot":3,"enabled":false})"), error(c.text));
        EXPECT_FALSE(state.pending);
        EXPECT_EQ(state.operation, "enable");
        EXPECT_EQ(state.operationSlot, 3);
        EXPECT_EQ(state.operationCode, c.code) << c.text;
        EXPECT_EQ(state.operationError, c.text);
    }

    // Serialised, 2048 bytes pass and 2049 do not (nothing is started).
    const size_t before = elevation.runs.size();
    // This frame is 20 bytes long with an empty x, so 2028 letters make exactly 2048 bytes and
    // 2029 make 2049. The unknown key x counts towards the size.
    const std::string frame = R"({"op":"sync","x":""})";
    EXPECT_EQ(ask(R"({"op":"sync","x":")" + std::string(2048 - frame.size(), 'a') + "\"}"), kPending);
    // Without ending this run the next request would get the pending text instead of the size
    // text.
    end_run(before, 0);
    EXPECT_EQ(ask(R"({"op":"sync","x":")" + std::string(2049 - frame.size(), 'a') + "\"}"), error(kAdminTooLargeText));
    EXPECT_EQ(elevation.runs.size(), before + 1);
    // Unlike a request with wrong fields, one that is too large is still recorded as a failed
    // operation.
    EXPECT_EQ(state.operation, "sync");
    EXPECT_FALSE(state.pending);
    EXPECT_EQ(state.operationCode, kErrorInvalidParameter);
    EXPECT_EQ(state.operationError, kAdminTooLargeText);
}

// Sync needs no slot, so an odd one does not refuse the request; it is recorded as -1 unless it is
// an integer from 0 to 3. 5000000000 would not even fit the 32-bit field.
TEST_F(Admin, OperationSlotOnlyForARealSlot) {
    struct Case {
        std::string slot;
        int32_t recorded;
    } cases[] = {{"2", 2}, {"7", -1}, {"-5", -1}, {"5000000000", -1}, {"1.0", -1}, {"\"1\"", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ask(R"({"op":"sync","slot":)" + c.slot + "}"), kPending);
        EXPECT_EQ(state.operationSlot, c.recorded) << c.slot;
        end_run(elevation.runs.size() - 1, 0);
    }
}

// read_admin_operation picks just the fields the operation uses: sync leaves slot at 0 although 9
// was sent, and owner is ignored. Operation names match by exact case.
TEST_F(Admin, ElevatedRequestFieldsAndHex) {
    struct Case {
        std::string request;
        std::optional<AdminOperation> call;
    } cases[] = {
        {R"({"op":"enable","slot":1,"enabled":true})", AdminOperation{AdminOp::Enable, 1, 1, u""}},
        {R"({"op":"enable","slot":3,"enabled":false,"owner":1})", AdminOperation{AdminOp::Enable, 3, 0, u""}},
        {R"({"op":"rename","slot":0,"name":"Cam"})", AdminOperation{AdminOp::Rename, 0, 0, u"Cam"}},
        {R"({"op":"sync","slot":9})", AdminOperation{AdminOp::Sync, 0, 0, u""}},
        {R"({"op":"Sync"})", std::nullopt},
        {R"({"op":"delete","slot":0})", std::nullopt},
        {R"({"slot":0})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto doc = parse_json(c.request, BomRule::Refuse);
        const auto read = read_admin_operation(doc->value);
        ASSERT_EQ(std::holds_alternative<AdminOperation>(read), c.call.has_value()) << c.request;
        if (!c.call) continue;
        const auto& op = std::get<AdminOperation>(read);
        EXPECT_EQ(op.op, c.call->op);
        EXPECT_EQ(op.slot, c.call->slot);
        EXPECT_EQ(op.flag, c.call->flag);
        EXPECT_EQ(op.name, c.call->name);
    }
    // The length is given because the first byte is zero, which would end a plain C string at
    // once.
    EXPECT_EQ(hex_encode(std::string_view("\x00\x7f\x80\xff{", 5)), u"007f80ff7b");
    EXPECT_EQ(hex_decode(u"007F80fF7b"), std::string("\x00\x7f\x80\xff{", 5));
    // Odd lengths, a letter beyond f in either place, and non-ASCII digits, whose even length
    // alone would pass.
    for (const auto* bad : {u"0", u"0g", u"g0", u"7b7", u"\u0660\u0661"}) EXPECT_FALSE(hex_decode(bad)) << narrow(bad);
}

// The elevated side checks the request again for itself. What it refuses ends with 87 before the
// native library is called; what it accepts ends with the native result.
TEST_F(Admin, ElevatedRunExitCodes) {
    const auto hex = [](const std::string& json) { return hex_encode(json); };
    const std::string frame = R"({"op":"sync","x":""})";
    // 2048 bytes become 4096 hex digits, the longest argument accepted. The 4098 case adds 20, a
    // space that JSON allows at the end, so only the length can refuse it.
    const std::u16string longest = hex(R"({"op":"sync","x":")" + std::string(2048 - frame.size(), 'a') + "\"}");
    ASSERT_EQ(longest.size(), 4096u);
    std::u16string upper = hex(R"({"op":"enable","slot":1,"enabled":true})");
    for (auto& c : upper) c = static_cast<char16_t>(c >= u'a' && c <= u'f' ? c - 32 : c);
    struct Case {
        const char* what;
        std::u16string argument;
        uint32_t exit;
        std::optional<AdminOp> called;
    } cases[] = {
        {"enable", hex(R"({"enabled":true,"op":"enable","owner":1,"ownerPid":2,"slot":1})"), 1234, AdminOp::Enable},
        {"upper-case digits", upper, 1234, AdminOp::Enable},
        {"4096 characters", longest, 1234, AdminOp::Sync},
        {"4098 characters", longest + u"20", 87, std::nullopt},
        {"odd length", hex(R"({"op":"sync"})") + u"7", 87, std::nullopt},
        {"not a hex pair", u"7g" + hex(R"({"op":"sync"})"), 87, std::nullopt},
        {"not ASCII", u"７b7d", 87, std::nullopt},
        {"not JSON", hex(R"({"op":"sync")"), 87, std::nullopt},
        {"not an object", hex("[1]"), 87, std::nullopt},
        {"an unknown op", hex(R"({"op":"reset"})"), 87, std::nullopt},
        {"slot 4", hex(R"({"enabled":true,"op":"enable","slot":4})"), 87, std::nullopt},
        {"a 65-character name", hex(R"({"name":")" + std::string(65, 'n') + R"(","op":"rename","slot":0})"), 87,
         std::nullopt},
        {"a leading blank", hex(R"({"name":" Cam","op":"rename","slot":0})"), 87, std::nullopt},
        {"empty", u"", 87, std::nullopt},
    };
    // Differs from 87, so a native result passed on cannot be mistaken for a refusal.
    native.adminResult = 1234;
    for (const auto& c : cases) {
        native.adminCalls.clear();
        EXPECT_EQ(run_admin_operation(c.argument, native), c.exit) << c.what;
        ASSERT_EQ(native.adminCalls.size(), c.called ? 1u : 0u) << c.what;
        if (c.called) {
            EXPECT_EQ(native.adminCalls[0].op, *c.called) << c.what;
        }
    }
    native.adminCalls.clear();
    run_admin_operation(hex(R"({"enabled":false,"op":"enable","slot":3})"), native);
    run_admin_operation(hex(R"({"name":"演播室","op":"rename","slot":2})"), native);
    ASSERT_EQ(native.adminCalls.size(), 2u);
    EXPECT_EQ(native.adminCalls[0].instance, 3u);
    EXPECT_EQ(native.adminCalls[0].flag, 0);
    EXPECT_EQ(native.adminCalls[0].name, u"") << "an empty name, never a null pointer";
    EXPECT_EQ(native.adminCalls[1].name, u"演播室");
}

}  // namespace
}  // namespace qz::control::test
