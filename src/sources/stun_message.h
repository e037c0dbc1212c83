#pragma once
// STUN Binding (RFC 8489) as a public-address source: the 20-byte request and the reading of
// its success response.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::stun {

using TransactionId = std::array<unsigned char, 12>;

std::string BindingRequest(const TransactionId& id);

struct Reading {
    std::string address;  // the mapped address
    std::string failure;  // why the datagram is no answer to the request
};

// A Binding success response to the request with this id: XOR-MAPPED-ADDRESS preferred,
// MAPPED-ADDRESS otherwise. Error responses are told with their code.
Reading ReadResponse(std::string_view datagram, const TransactionId& id);

}  // namespace corvane::stun
