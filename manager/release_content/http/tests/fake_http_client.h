#pragma once
// A scripted HttpClient for host tests: each URL answers with a status,
// header lines as given and a body in the chunks given (or a failure at a
// chosen point); every request and every body read is counted. An unknown
// URL answers 404. Thread-safe.
#include "manager/release_content/http/http_response.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qz::content::test {

struct ScriptedResponse {
    int status = 200;
    HttpHeaders headers;
    std::vector<std::string> chunks;
    std::optional<HttpFailure> sendFailure;  // the request fails before any header
    std::optional<HttpFailure> endFailure;   // the body fails after its chunks
    // Runs before each body read (index of the chunk about to be read).
    std::function<void(size_t)> beforeRead;
};

// A 200 answer of `type` whose length is announced, in one chunk.
inline ScriptedResponse ok_response(const std::string& type, const std::string& body) {
    return {200, {{"Content-Type", type}, {"Content-Length", std::to_string(body.size())}}, {body}, {}, {}, {}};
}

class FakeHttpClient final : public HttpClient {
public:
    void answer(const std::string& url, ScriptedResponse response) {
        const std::lock_guard lock(mutex_);
        routes_[url] = std::make_shared<ScriptedResponse>(std::move(response));
    }
    size_t requests(const std::string& url) const {
        const std::lock_guard lock(mutex_);
        const auto it = counts_.find(url);
        return it == counts_.end() ? 0 : it->second;
    }
    std::vector<HttpRequest> sent() const {
        const std::lock_guard lock(mutex_);
        return sent_;
    }
    size_t reads() const { return reads_.load(); }

    Result<HttpResponse, HttpFailure> get(const HttpRequest& request, const HttpTimeouts&) override {
        std::shared_ptr<ScriptedResponse> script;
        {
            const std::lock_guard lock(mutex_);
            ++counts_[request.url];
            sent_.push_back(request);
            const auto it = routes_.find(request.url);
            script = it == routes_.end() ? std::make_shared<ScriptedResponse>(ScriptedResponse{404, {}, {}, {}, {}, {}})
                                         : it->second;
        }
        if (script->sendFailure) return *script->sendFailure;
        HttpResponse response;
        response.status = script->status;
        response.headers = script->headers;
        response.body = std::make_unique<Body>(script, reads_);
        return response;
    }

private:
    class Body final : public HttpBody {
    public:
        Body(std::shared_ptr<ScriptedResponse> script, std::atomic<size_t>& reads)
            : script_(std::move(script)), reads_(reads) {}
        BodyRead read(char* buffer, size_t capacity) override {
            ++reads_;
            while (chunk_ < script_->chunks.size() && offset_ == script_->chunks[chunk_].size()) {
                ++chunk_;
                offset_ = 0;
            }
            if (script_->beforeRead) script_->beforeRead(chunk_);
            if (chunk_ < script_->chunks.size()) {
                const std::string& c = script_->chunks[chunk_];
                const size_t n = std::min(capacity, c.size() - offset_);
                std::copy_n(c.data() + offset_, n, buffer);
                offset_ += n;
                return {n, std::nullopt};
            }
            if (script_->endFailure) return {0, script_->endFailure};
            return {0, std::nullopt};
        }

    private:
        std::shared_ptr<ScriptedResponse> script_;
        std::atomic<size_t>& reads_;
        size_t chunk_ = 0;
        size_t offset_ = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ScriptedResponse>> routes_;
    std::map<std::string, size_t> counts_;
    std::vector<HttpRequest> sent_;
    std::atomic<size_t> reads_{0};
};

}  // namespace qz::content::test
