#include "tools/corvanectl_dns.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

#include "core/text_rules.h"
#include "dns/dns_entry.h"
#include "protocol/dns_entry_list.h"
#include "protocol/named_values.h"
#include "tools/corvanectl_failure.h"
#include "tools/corvanectl_output.h"
#include "tools/corvanectl_secret.h"

namespace corvanectl {

namespace {

using corvane::NamedValues;

using Listed = corvane::dns::ListedEntry;

std::vector<Listed> Entries(Service& service) { return corvane::dns::SplitDnsEntries(service.DnsEntries()); }

int List(Service& service) {
    const auto entries = Entries(service);
    if (entries.empty() && !Output().json) {
        std::cout << "No DNS entries. Add one with 'corvanectl dns add NAME PROTOCOL HOSTNAME'.\n";
        return kSuccess;
    }
    Table table{{"NAME", "PROTOCOL", "HOSTNAME", "ADDRESS", "UPDATED", "RESULT"},
                {"name", "protocol", "hostname", "address", "updated", "result"},
                {}};
    // In JSON an unknown value is empty rather than "-".
    const auto shown = [](const std::string& text) { return text.empty() && !Output().json ? std::string("-") : text; };
    for (const Listed& e : entries) {
        table.rows.push_back({e.name, e.Get("Protocol"), e.Get("Hostname"), shown(e.Addresses()),
                              shown(e.Get("LastUpdate")), shown(e.Result())});
    }
    Print(table);
    return kSuccess;
}

// SETTING=VALUE arguments; a bare secret name reads the secret from standard input. A secret is
// never taken from the command line, where every user of the machine can read it.
NamedValues Settings(const std::vector<std::string>& args, std::size_t first) {
    NamedValues settings;
    for (std::size_t i = first; i < args.size(); ++i) {
        const auto equals = args[i].find('=');
        const std::string name = args[i].substr(0, equals);
        if (corvane::dns::IsSecretDnsValue(name)) {
            if (equals != std::string::npos) {
                throw Failure{kBadUsage, name + " is a secret: give the name alone, and the value on standard input"};
            }
            settings.emplace_back(name, ReadSecret(name));
        } else if (equals == std::string::npos) {
            throw Failure{kBadUsage, "'" + args[i] + "' is not of the form SETTING=VALUE"};
        } else {
            settings.emplace_back(name, args[i].substr(equals + 1));
        }
    }
    return settings;
}

void Request(Service& service, std::string action, const std::string& name, const NamedValues& settings = {}) {
    NamedValues request{{"Action", std::move(action)}, {"Entry", name}};
    request.insert(request.end(), settings.begin(), settings.end());
    service.DnsRequest(request);
}

}  // namespace

int Dns(Service& service, const std::vector<std::string>& args) {
    const std::string action = args.empty() ? std::string() : args[0];
    const auto need = [&](std::size_t least, const char* usage) {
        if (args.size() < least) throw Failure{kBadUsage, std::string("usage: corvanectl dns ") + usage};
    };
    if (action == "list") {
        need(1, "list");
        if (args.size() > 1) throw Failure{kBadUsage, "dns list takes no arguments"};
        return List(service);
    }
    if (action == "add") {
        need(4, "add NAME PROTOCOL HOSTNAME [SETTING=VALUE]...");
        const auto protocol = corvane::dns::ParseProtocol(args[2]);
        if (!protocol) {
            throw Failure{kBadValue, "'" + args[2] + "' is not one of rfc2136, powerdns, cloudflare, dyndns2 and duckdns"};
        }
        NamedValues settings{{"Protocol", std::string(corvane::dns::ProtocolName(*protocol))}, {"Hostname", args[3]}};
        NamedValues rest = Settings(args, 4);
        const std::string_view secret = corvane::dns::SecretValueOf(*protocol);
        const bool secretGiven = std::any_of(rest.begin(), rest.end(), [&](const auto& v) {
            return corvane::EqualsIgnoringCase(v.first, secret);
        });
        settings.insert(settings.end(), rest.begin(), rest.end());
        if (!secretGiven) settings.emplace_back(std::string(secret), ReadSecret(secret));
        Request(service, "add", args[1], settings);
        std::cout << "Added the DNS entry " << args[1] << "; it is updated after the next check.\n";
        return kSuccess;
    }
    if (action == "set") {
        need(3, "set NAME SETTING=VALUE|SECRET...");
        Request(service, "set", args[1], Settings(args, 2));
        std::cout << "Saved the DNS entry " << args[1] << ".\n";
        return kSuccess;
    }
    if (action == "remove" || action == "update") {
        need(2, (action + " NAME").c_str());
        if (args.size() > 2) throw Failure{kBadUsage, "dns " + action + " takes one NAME"};
        Request(service, action, args[1]);
        if (action == "remove") {
            std::cout << "Removed the DNS entry " << args[1] << ".\n";
        } else {
            for (const Listed& e : Entries(service)) {
                if (corvane::EqualsIgnoringCase(e.name, args[1])) {
                    std::cout << "Updated " << e.Get("Hostname") << ": " << e.Get("LastResult") << "\n";
                }
            }
        }
        return kSuccess;
    }
    throw Failure{kBadUsage, action.empty() ? "dns needs one of list, add, set, remove and update"
                                            : "unknown dns command '" + action + "'"};
}

}  // namespace corvanectl
