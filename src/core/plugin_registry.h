#pragma once
// One registry per kind of plug-in (DNS providers, push services, alert channels, address
// sources), as chrony's refclock drivers are: each entry lives in one file that defines its
// descriptor and registers it with a file-scope `PluginRegistry<Kind>::Registration`.
//
// The library holding the entries must be linked whole (CMake: corvane_plugin_library, which
// wraps $<LINK_LIBRARY:WHOLE_ARCHIVE,...>), or the linker drops entry files nothing refers to.
//
// An Entry has a `name` member convertible to std::string_view; names are unique per kind.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

template <class Entry>
class PluginRegistry {
public:
    // Registers an entry during static initialisation; a name registered twice is a build fault.
    struct Registration {
        explicit Registration(const Entry& entry) {
            auto& list = Storage();
            const std::string_view name = entry.name;
            for (const Entry* e : list)
                if (std::string_view(e->name) == name)
                    throw std::logic_error("plug-in registered twice: " + std::string(name));
            list.push_back(&entry);
            std::sort(list.begin(), list.end(), [](const Entry* a, const Entry* b) {
                return std::string_view(a->name) < std::string_view(b->name);
            });
        }
        // The registry keeps the address: an entry must outlive it, a temporary would not.
        explicit Registration(const Entry&& entry) = delete;
    };

    // Every entry, in name order, so help texts, lists and documentation come out the same.
    static const std::vector<const Entry*>& All() { return Storage(); }

    static const Entry* Find(std::string_view name) {
        for (const Entry* e : Storage())
            if (std::string_view(e->name) == name) return e;
        return nullptr;
    }

    // "a, b or c": the names for an error text such as "protocol must be one of ...".
    static std::string NameList(std::string_view last_joiner = " or ") {
        std::string out;
        const auto& list = Storage();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out += (i + 1 == list.size()) ? std::string(last_joiner) : std::string(", ");
            out += std::string_view(list[i]->name);
        }
        return out;
    }

private:
    // A function-local list, so registrations in any translation unit's static initialisation
    // find it constructed.
    static std::vector<const Entry*>& Storage() {
        static std::vector<const Entry*> list;
        return list;
    }
};

}  // namespace corvane
