/*
 * Handles the dns verb: it turns arguments into name and value pairs, sends them to the service as
 * one request, and prints the outcome. Dns picks the action and checks the argument count,
 * Settings parses what follows the fixed arguments, and Request puts the action and entry name in
 * front. Secrets come from standard input, so the order in which they are read matters to a script
 * that pipes them in. Listing, and the report after an update, fetch the entries afresh from the
 * service.
 */
#include "tools/corvanectl_dns.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

#include "core/text_rules.h"
#include "providers/dns_provider.h"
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

// The hint for an empty list is for people only; with --json the empty table is printed instead.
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
        // Only address, update time and result may show as "-"; name, protocol and hostname are
        // printed as they came.
        table.rows.push_back({e.name, e.Get("Protocol"), e.Get("Hostname"), shown(e.Addresses()),
                              shown(e.Get("LastUpdate")), shown(e.Result())});
    }
    Print(table);
    return kSuccess;
}

// "KeySecret, Password or Token": the value names kept secret.
std::string SecretNames() {
    // Walks kTextValues in its own order and puts commas between the names, so a new secret value
    // appears in the help by itself.
    std::string names;
    for (const std::string_view value : corvane::dns::kTextValues) {
        if (!corvane::dns::IsSecretDnsValue(value)) continue;
        names += (names.empty() ? "" : ", ") + std::string(value);
    }
    return names;
}

// SETTING=VALUE arguments; a bare secret name reads the secret from standard input. A secret is
// never taken from the command line, where every user of the machine can read it.
NamedValues Settings(const std::vector<std::string>& args, std::size_t first) {
    // The caller passes as first the index after its fixed arguments: 4 for add, 2 for set. Names
    // that are not secret are passed on unchecked.
    NamedValues settings;
    for (std::size_t i = first; i < args.size(); ++i) {
        const auto equals = args[i].find('=');
        // Without "=" the position is npos and substr returns the whole argument, which is how a
        // bare secret name is recognised.
        const std::string name = args[i].substr(0, equals);
        if (corvane::dns::IsSecretDnsValue(name)) {
            if (equals != std::string::npos) {
                // The message repeats the name alone, so the secret typed after "=" does not reach
                // standard error.
                throw Failure{kBadUsage, name + " is a secret: give the name alone, and the value on standard input"};
            }
            settings.emplace_back(name, ReadSecret(name));
        } else if (equals == std::string::npos) {
            throw Failure{kBadUsage, "'" + args[i] + "' is not of the form SETTING=VALUE"};
        } else {
            // Splits at the first "=" only: "Server=a=b" gives the name Server and the value
            // "a=b", and "Server=" gives an empty value.
            settings.emplace_back(name, args[i].substr(equals + 1));
        }
    }
    return settings;
}

// dns add --help: every provider with the values it takes, from the registry.
int AddHelp() {
    std::cout << "Usage: corvanectl dns add NAME PROTOCOL HOSTNAME [SETTING=VALUE]...\n"
                 "\n"
                 "Keeps HOSTNAME pointing at this address through PROTOCOL. Secrets\n"
                 "("
              << SecretNames()
              << ") are named alone and read from standard input, or asked\n"
                 "for without echo on a terminal; a required secret not named is asked for too.\n"
                 "Server overrides a provider's own address.\n"
                 "\n"
                 "Protocols and their settings (* required):\n";
    for (const corvane::dns::DnsProvider* provider : corvane::dns::DnsProviders::All()) {
        std::cout << "  " << provider->name << "  " << provider->title << "\n     ";
        // Each value brings its own leading blank, and "*" marks a required one. TTL depends on
        // the provider; IPv4, IPv6 and Enabled are listed for every one.
        for (const corvane::dns::ProviderValue& v : provider->values) {
            std::cout << " " << v.value << (v.required ? "*" : "");
        }
        if (provider->usesTTL) std::cout << " TTL";
        std::cout << " IPv4 IPv6 Enabled\n";
    }
    return kSuccess;
}

// The action is taken by value, so moving it leaves the caller's string intact; Dns still compares
// its own after the call. The service's answer is not looked at here: a failure shows as an
// exception, which also skips the caller's success message.
void Request(Service& service, std::string action, const std::string& name, const NamedValues& settings = {}) {
    NamedValues request{{"Action", std::move(action)}, {"Entry", name}};
    request.insert(request.end(), settings.begin(), settings.end());
    service.DnsRequest(request);
}

}  // namespace

int Dns(Service& service, const std::vector<std::string>& args) {
    const std::string action = args.empty() ? std::string() : args[0];
    // The count includes the action word itself, so add with its three fixed arguments needs 4.
    const auto need = [&](std::size_t least, const char* usage) {
        if (args.size() < least) throw Failure{kBadUsage, std::string("usage: corvanectl dns ") + usage};
    };
    if (action == "list") {
        need(1, "list");
        if (args.size() > 1) throw Failure{kBadUsage, "dns list takes no arguments"};
        return List(service);
    }
    if (action == "add") {
        // Must come before the count check, which would refuse these two arguments as bad usage.
        // VerbOptions leaves this form alone for the same reason.
        if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) return AddHelp();
        need(4, "add NAME PROTOCOL HOSTNAME [SETTING=VALUE]...");
        const corvane::dns::DnsProvider* protocol = corvane::dns::FindProvider(args[2]);
        if (protocol == nullptr) {
            throw Failure{kBadValue, "'" + args[2] + "' is not one of " + corvane::dns::ProviderNames()};
        }
        // Sends the registry's name for the protocol, not the text that was typed.
        NamedValues settings{{"Protocol", std::string(protocol->name)}, {"Hostname", args[3]}};
        // Secrets named on the command line are read here, before the loop below asks for the
        // rest. If a provider requires A and then B and only B is named, standard input must hold
        // B first, then A.
        NamedValues rest = Settings(args, 4);
        settings.insert(settings.end(), rest.begin(), rest.end());
        // Every required secret not named is asked for, in the form's order.
        for (const corvane::dns::ProviderValue& v : protocol->values) {
            // A required value that is not secret is not asked for; if it is absent, the request
            // goes out without it.
            if (!v.required || !corvane::dns::IsSecretDnsValue(v.value)) continue;
            // Compared without regard to case, so a name typed in another case is not asked for
            // again.
            const bool given = std::any_of(rest.begin(), rest.end(), [&](const auto& named) {
                return corvane::EqualsIgnoringCase(named.first, v.value);
            });
            if (!given) settings.emplace_back(std::string(v.value), ReadSecret(v.value));
        }
        Request(service, "add", args[1], settings);
        std::cout << "Added the DNS entry " << args[1] << "; it is updated after the next check.\n";
        return kSuccess;
    }
    if (action == "set") {
        // Three arguments mean at least one setting to change. The entry's protocol is not looked
        // up, so no unnamed secret is asked for.
        need(3, "set NAME SETTING=VALUE|SECRET...");
        Request(service, "set", args[1], Settings(args, 2));
        std::cout << "Saved the DNS entry " << args[1] << ".\n";
        return kSuccess;
    }
    if (action == "remove" || action == "update") {
        // The temporary text lives until the call returns, which is long enough for need to copy
        // it into its message.
        need(2, (action + " NAME").c_str());
        if (args.size() > 2) throw Failure{kBadUsage, "dns " + action + " takes one NAME"};
        Request(service, action, args[1]);
        if (action == "remove") {
            std::cout << "Removed the DNS entry " << args[1] << ".\n";
        } else {
            // The entries are fetched again because the result is read from them, not from the
            // request's answer. A LastResult that tells of a failure is printed like the others
            // and leaves the exit code at 0.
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
