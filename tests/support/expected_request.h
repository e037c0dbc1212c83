#pragma once
// An HTTP request as a test expects it, compared with the one the code built.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "core/http_request.h"

namespace corvane::test {

struct ExpectedRequest {
    std::string method, url;
    std::vector<std::string> headers;  // every header line, in any order
    std::string body;                  // compared as JSON when it starts with {
};

inline void ExpectRequest(const HttpRequest& actual, const ExpectedRequest& expected) {
    EXPECT_EQ(actual.method, expected.method);
    EXPECT_EQ(actual.url, expected.url);
    auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted(actual.headers), sorted(expected.headers));
    if (!expected.body.empty() && expected.body.front() == '{') {
        EXPECT_EQ(nlohmann::json::parse(actual.body, nullptr, false), nlohmann::json::parse(expected.body)) << actual.body;
    } else {
        EXPECT_EQ(actual.body, expected.body);
    }
}

}  // namespace corvane::test
