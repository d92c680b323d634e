#include "libinfo/info_commit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "libinfo/info_stamp.h"
#include "libinfo/info_text.h"
#include "libinfo/libinfo.h"
#include "libinfo/write_hook.h"
#include "msg/msg.h"
#include "platform/platform.h"
#include "runtime/fs.h"

void (*InfoWriteBeforeReplace)(const char *tempPath) = nullptr;

namespace {

constexpr const char kTemporaryPrefix[] = "_info.tmp";
// Pieces are gathered up to this size before they go to the file in one write.
constexpr size_t kWriteChunk = 64 * 1024;
// Once this much more is written, the system is asked to start putting it on the disk, so
// that writing it overlaps formatting the rest and the final sync has little left.
constexpr int64_t kWritebackStep = 8 * 1024 * 1024;
// Names already taken (a process id reused after a crash) are passed over this many times.
constexpr int kNameTries = 100;

unsigned NextSerial = 0;

// The temporary file of one write. Every failure keeps the first errno for the message.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string &directory) : directory_(directory) {}
    ~TemporaryFile() {
        if (fd_ >= 0) platClose(fd_);
        if (!path_.empty() && !kept_) platUnlink(path_.c_str());
    }

    bool Create() {
        for (int i = 0; i < kNameTries; ++i) {
            char suffix[48];
            snprintf(suffix, sizeof suffix, ".%lu.%u", platProcessId(), NextSerial++);
            path_ = directory_ + "/" + kTemporaryPrefix + suffix;
            fd_ = platOpen(path_.c_str(), PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL, 0666);
            if (fd_ >= 0) return true;
            if (errno != EEXIST) break;
        }
        path_.clear();  // nothing of ours stands there
        return Fail();
    }

    static bool Put(void *context, const char *bytes, size_t length) {
        auto *file = static_cast<TemporaryFile *>(context);
        file->digest_.Add(bytes, length);
        if (file->pending_.empty() && length >= kWriteChunk) return file->WriteAll(bytes, length);
        file->pending_.append(bytes, length);
        return file->pending_.size() < kWriteChunk || file->Drain();
    }

    // The bytes are on the disk and the file is closed.
    bool Finish() {
        bool ok = Drain() && (platSync(fd_) == 0 || Fail());
        int fd = fd_;
        fd_ = -1;
        return (platClose(fd) == 0 || Fail()) && ok;
    }

    bool TakePermissions(const std::string &from) {
        PlatStat old{};
        if (platStat(from.c_str(), &old) != 0) return true;  // a new library: the default
        return platChmod(path_.c_str(), old.mode & ~PLAT_S_IFMT) == 0 || Fail();
    }

    bool Replace(const std::string &target) {
        if (InfoWriteBeforeReplace) InfoWriteBeforeReplace(path_.c_str());
        if (platReplaceFile(path_.c_str(), target.c_str()) != 0) return Fail();
        kept_ = true;
        return true;
    }

    bool Fail() {
        if (!error_) error_ = errno ? errno : EIO;
        return false;
    }

    int error() const { return error_; }
    InfoStamp stamp() const { return digest_.Finish(); }

  private:
    bool Drain() {
        bool ok = pending_.empty() || WriteAll(pending_.data(), pending_.size());
        pending_.clear();
        return ok;
    }

    bool WriteAll(const char *bytes, size_t length) {
        while (length > 0) {
            unsigned piece = length > kWriteChunk ? kWriteChunk : static_cast<unsigned>(length);
            int n = platWrite(fd_, bytes, piece);
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;  // nothing taken and no reason given: the disk is full
                return Fail();
            }
            bytes += n;
            length -= static_cast<size_t>(n);
            written_ += n;
        }
        if (written_ - writebackFrom_ >= kWritebackStep) {
            platStartWriteback(fd_, writebackFrom_, written_ - writebackFrom_);
            writebackFrom_ = written_;
        }
        return true;
    }

    std::string directory_;
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
    int error_ = 0;
    std::string pending_;
    int64_t written_ = 0;        // bytes in the file so far
    int64_t writebackFrom_ = 0;  // the first byte whose writeback was not asked for
    InfoDigest digest_;
};

}  // namespace

bool IsInfoTemporaryName(const char *name) {
    size_t n = sizeof kTemporaryPrefix - 1;
    return strncmp(name, kTemporaryPrefix, n) == 0 && (name[n] == '\0' || name[n] == '.');
}

int WriteLibraryInfo(LibInfo *lib) {
    if (!lib) return 1;
    std::string path = fsInfoPath(lib->path);
    TemporaryFile temp(lib->path);
    bool ok;
    if (platAccess(path.c_str(), PLAT_F_OK) == 0 && platAccess(path.c_str(), PLAT_W_OK) != 0) {
        ok = temp.Fail();  // a read-only _info is refused, as writing in place would be
    } else {
        ok = temp.Create() && (WriteInfoText(lib, {TemporaryFile::Put, &temp}) || temp.Fail()) &&
             temp.Finish() && temp.TakePermissions(path) && temp.Replace(path);
    }
    if (ok) {
        // The file holds this image now, whatever the directory sync says.
        lib->stamp = temp.stamp();
        if (platSyncDir(lib->path) != 0) ok = temp.Fail();
    }
    if (!ok) {
        errno = temp.error();
        msgReport(MSGID_OPEN_FAILED, MSG_SYSERR, "info", path.c_str(), "write");
    }
    return ok ? 0 : 1;
}
