#include "platform/data_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_descriptor.h"

namespace corvane {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32);

// The key lives only as long as one call needs it and is wiped afterwards. It sits in
// libsodium's guarded memory, locked where the limit allows and left out of core dumps.
// Made only after sodium_init.
struct MachineKey {
    struct Bytes {
        unsigned char* data() const { return memory; }
        static constexpr std::size_t size() { return kKeySize; }
        unsigned char* memory;
    };
    MachineKey() : bytes{static_cast<unsigned char*>(sodium_malloc(kKeySize))} {
        if (bytes.memory == nullptr) throw std::bad_alloc();
    }
    ~MachineKey() { sodium_free(bytes.memory); }  // wipes it first
    MachineKey(const MachineKey&) = delete;
    MachineKey& operator=(const MachineKey&) = delete;
    Bytes bytes;
};

void InitSodium() {
    if (sodium_init() < 0) throw CorvaneError("The encryption library could not be initialised");
}

std::string Describe(const std::filesystem::path& file, const std::string& what) {
    return "Machine key " + file.string() + ": " + what;
}

// Reads exactly 32 bytes; false when the file is missing, unreadable or of another size.
bool ReadKey(const std::filesystem::path& file, MachineKey& key, int* error) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (error) *error = errno;
        return false;
    }
    std::size_t got = 0;
    while (got < kKeySize + 1) {
        unsigned char extra = 0;
        unsigned char* target = got < kKeySize ? key.bytes.data() + got : &extra;
        std::size_t want = got < kKeySize ? kKeySize - got : 1;
        ssize_t n = ::read(fd.Get(), target, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (error) *error = 0;
    return got == kKeySize;
}

// Writes a fresh key under a temporary name and links it into place, so a reader never sees
// a half-written key and two processes racing end up with the same one (link never replaces).
// The temporary file is locked while it is written, so RemoveLeftoverKeyFiles can tell a file
// in the making from one left behind by a killed process. Returns false when such a clean-up
// took the file in the moment between its creation and the lock; the caller tries again.
bool TryCreateKey(const std::filesystem::path& file) {
    std::string temp = file.string() + ".XXXXXX";
    int raw = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (raw < 0) throw CorvaneError(Describe(file, std::string("cannot be created: ") + std::strerror(errno)));
    UniqueFd fd(raw);
    struct Unlink {
        std::string path;
        ~Unlink() { ::unlink(path.c_str()); }
    } cleanup{temp};
    ::flock(fd.Get(), LOCK_EX);
    ::fchmod(fd.Get(), 0600);
    MachineKey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    const int err = WriteAll(fd.Get(), {reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()});
    if (err != 0) throw CorvaneError(Describe(file, std::string("cannot be written: ") + std::strerror(err)));
    if (::fsync(fd.Get()) != 0)
        throw CorvaneError(Describe(file, std::string("cannot be written: ") + std::strerror(errno)));
    if (::link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST) return true;
    if (errno == ENOENT && ::access(file.parent_path().c_str(), F_OK) == 0) return false;
    throw CorvaneError(Describe(file, std::string("cannot be created: ") + std::strerror(errno)));
}

void CreateKey(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < 3; ++attempt)
        if (TryCreateKey(file)) return;
    throw CorvaneError(Describe(file, "cannot be created: its temporary file kept disappearing"));
}

// "machine.key.XXXXXX", the name mkostemp gives the key's temporary file.
bool IsTemporaryKeyName(const std::string& name, const std::string& keyName) {
    return name.size() == keyName.size() + 7 && name.compare(0, keyName.size() + 1, keyName + ".") == 0;
}

void LoadOrCreateKey(const std::filesystem::path& file, MachineKey& key) {
    int error = 0;
    if (ReadKey(file, key, &error)) return;
    if (error != ENOENT) {
        throw CorvaneError(Describe(file, error ? std::string("cannot be read: ") + std::strerror(error)
                                                : std::string("is damaged (not 32 bytes)")));
    }
    CreateKey(file);
    if (!ReadKey(file, key, &error))
        throw CorvaneError(Describe(file, error ? std::string("cannot be read: ") + std::strerror(error)
                                                : std::string("is damaged (not 32 bytes)")));
}

}  // namespace

std::filesystem::path MachineKeyPathFor(const std::filesystem::path& hiveFile) {
    return hiveFile.parent_path() / "machine.key";
}

std::size_t RemoveLeftoverKeyFiles(const std::filesystem::path& keyFile) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(keyFile.parent_path(), ec);
    if (ec) return 0;
    const std::string keyName = keyFile.filename().string();
    std::size_t removed = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!IsTemporaryKeyName(name, keyName)) continue;
        UniqueFd fd(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        // Only what a creation leaves: a private file of ours, no larger than a key. One still
        // locked is being written by a live process.
        if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600 ||
            st.st_uid != ::geteuid() || st.st_size > static_cast<off_t>(kKeySize) ||
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

DataProtector::DataProtector(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

std::string DataProtector::Protect(std::string_view plain) {
    InitSodium();
    MachineKey key;
    LoadOrCreateKey(keyFile_, key);
    std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                          key.bytes.data());
    return blob;
}

std::string DataProtector::Unprotect(std::string_view blob) const {
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (blob.size() < overhead || sodium_init() < 0) return {};
    MachineKey key;
    if (!ReadKey(keyFile_, key, nullptr)) return {};
    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    std::vector<unsigned char> plain(blob.size() - overhead + 1);
    struct Wipe {
        std::vector<unsigned char>& buffer;
        ~Wipe() { sodium_memzero(buffer.data(), buffer.size()); }
    } wipe{plain};
    if (crypto_secretbox_open_easy(plain.data(), in + crypto_secretbox_NONCEBYTES,
                                   blob.size() - crypto_secretbox_NONCEBYTES, in, key.bytes.data()) != 0)
        return {};
    return std::string(reinterpret_cast<const char*>(plain.data()), blob.size() - overhead);
}

}  // namespace corvane
