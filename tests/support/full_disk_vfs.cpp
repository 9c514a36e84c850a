/*
 * Registers a SQLite VFS that wraps the default one and answers SQLITE_FULL once the files written
 * through it would exceed a byte budget, so that a full disk can be played without filling one.
 * Opening a file records its size under a key, writes and truncations adjust that size, and
 * deletion gives the bytes back. Everything else goes to the real VFS, apart from size hints and
 * memory mapping, which are declined here. The open files, the VFS callbacks and the public
 * methods share one State, whose mutex guards the counts, so connections must be closed before the
 * object is destroyed.
 */
#include "support/full_disk_vfs.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace solvane::test {

// SQLite keeps raw pointers to `vfs` and `methods`, and each open file points back here, so a
// State must stay at one address while it is registered.
struct FullDiskVfs::State {
  sqlite3_vfs vfs{};
  sqlite3_vfs *real = nullptr;
  sqlite3_io_methods methods{};
  mutable std::mutex mutex;
  std::int64_t budget = 0;
  // Holds only the bytes of files opened through this VFS; usedNow() adds those found by prefix.
  std::int64_t used = 0;
  int refused = 0;
  std::map<std::string, std::int64_t> sizes;  // by path, or by file for nameless ones
  std::vector<std::string> counted;           // prefixes of files written by other means

  // Takes no lock itself: callers already hold the mutex, which is not recursive. The directories
  // are read again on each call, so growth by other writers shows at once. A file that matches a
  // prefix and is also opened through this VFS counts twice.
  std::int64_t usedNow() const {
    namespace fs = std::filesystem;
    std::int64_t n = used;
    for (const std::string &prefix : counted) {
      const fs::path p(prefix);
      std::error_code ec;
      for (const fs::directory_entry &e : fs::directory_iterator(p.parent_path(), ec)) {
        // A plain string prefix: "/d/log" takes in "/d/log.1" and "/d/logs", but nothing in
        // subdirectories.
        if (e.path().string().rfind(prefix, 0) != 0) continue;
        const auto size = e.file_size(ec);
        if (!ec) n += static_cast<std::int64_t>(size);
      }
    }
    return n;
  }
};

namespace {

using State = FullDiskVfs::State;

// SQLite sees only a sqlite3_file pointer, which self() casts back, so `base` must stay the first
// member. The real VFS's own file object lies directly behind this struct in the same allocation.
struct File {
  sqlite3_file base;
  State *state;
  sqlite3_file *real;
  std::string key;
  bool deleteOnClose;
};

File *self(sqlite3_file *f) { return reinterpret_cast<File *>(f); }

int fileWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
  File *file = self(f);
  State &st = *file->state;
  std::int64_t grow = 0;
  {
    // Held across the real write too, so that no other thread can use up the same free bytes
    // between the check and the count.
    std::lock_guard lock(st.mutex);
    std::int64_t &size = st.sizes[file->key];
    // Only bytes past the known end cost anything. With a size of 4096, writing 4096 bytes at
    // offset 4096 grows the file by 4096, while the same write at offset 0 grows it by 0.
    grow = std::max<std::int64_t>(0, offset + amount - size);
    // The check comes before the real write, so a refused write leaves the file untouched. With a
    // budget of 6000 and 4096 in use, growing by 4096 would make 8192 and is refused.
    if (st.usedNow() + grow > st.budget) {
      ++st.refused;
      return SQLITE_FULL;
    }
    const int rc = file->real->pMethods->xWrite(file->real, data, amount, offset);
    if (rc != SQLITE_OK) return rc;
    size += grow;
    st.used += grow;
  }
  return SQLITE_OK;
}

int fileTruncate(sqlite3_file *f, sqlite3_int64 to) {
  File *file = self(f);
  State &st = *file->state;
  std::lock_guard lock(st.mutex);
  const int rc = file->real->pMethods->xTruncate(file->real, to);
  if (rc != SQLITE_OK) return rc;
  std::int64_t &size = st.sizes[file->key];
  // Cutting 8192 bytes down to 4096 frees 4096 for later writes.
  if (to < size) {
    st.used -= size - to;
    size = to;
  }
  return SQLITE_OK;
}

// The caller holds the mutex. An unknown key changes nothing, so a file can be forgotten twice
// without its bytes being subtracted twice.
void forget(State &st, const std::string &key) {
  const auto it = st.sizes.find(key);
  if (it == st.sizes.end()) return;
  st.used -= it->second;
  st.sizes.erase(it);
}

int fileClose(sqlite3_file *f) {
  File *file = self(f);
  const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
  // Other files stay on disk after closing and therefore keep their entry and their share of the
  // budget.
  if (file->deleteOnClose) {
    std::lock_guard lock(file->state->mutex);
    forget(*file->state, file->key);
  }
  // The key was built by placement new in memory that SQLite owns and frees as raw bytes, so its
  // destructor has to be called by hand.
  file->key.~basic_string();
  return rc;
}

// The rest is passed through.
int fileRead(sqlite3_file *f, void *d, int n, sqlite3_int64 o) {
  return self(f)->real->pMethods->xRead(self(f)->real, d, n, o);
}
int fileSync(sqlite3_file *f, int flags) { return self(f)->real->pMethods->xSync(self(f)->real, flags); }
int fileSize(sqlite3_file *f, sqlite3_int64 *size) {
  return self(f)->real->pMethods->xFileSize(self(f)->real, size);
}
int fileLock(sqlite3_file *f, int l) { return self(f)->real->pMethods->xLock(self(f)->real, l); }
int fileUnlock(sqlite3_file *f, int l) { return self(f)->real->pMethods->xUnlock(self(f)->real, l); }
int fileCheckLock(sqlite3_file *f, int *out) {
  return self(f)->real->pMethods->xCheckReservedLock(self(f)->real, out);
}
int fileControl(sqlite3_file *f, int op, void *arg) {
  // A size hint would grow the file past the count.
  if (op == SQLITE_FCNTL_SIZE_HINT) return SQLITE_NOTFOUND;
  return self(f)->real->pMethods->xFileControl(self(f)->real, op, arg);
}
int fileSectorSize(sqlite3_file *f) { return self(f)->real->pMethods->xSectorSize(self(f)->real); }
int fileDevice(sqlite3_file *f) { return self(f)->real->pMethods->xDeviceCharacteristics(self(f)->real); }
// The real VFS provides the shared memory of WAL mode, so its bytes do not enter `used`.
int fileShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out) {
  return self(f)->real->pMethods->xShmMap(self(f)->real, page, size, extend, out);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags) {
  return self(f)->real->pMethods->xShmLock(self(f)->real, offset, n, flags);
}
void fileShmBarrier(sqlite3_file *f) { self(f)->real->pMethods->xShmBarrier(self(f)->real); }
int fileShmUnmap(sqlite3_file *f, int deleteFlag) {
  return self(f)->real->pMethods->xShmUnmap(self(f)->real, deleteFlag);
}
// A null pointer with SQLITE_OK makes SQLite fall back to xRead.
int fileFetch(sqlite3_file *, sqlite3_int64, int, void **out) {
  *out = nullptr;  // no memory-mapped reads
  return SQLITE_OK;
}
int fileUnfetch(sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; }

int vfsOpen(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  File *file = self(f);
  file->state = &st;
  file->real = reinterpret_cast<sqlite3_file *>(file + 1);
  file->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0 || name == nullptr;
  // SQLite calls xClose only if pMethods is set. While it is null, a failed open never reaches
  // fileClose, which would destroy a key that was not yet built.
  file->base.pMethods = nullptr;
  const int rc = st.real->xOpen(st.real, name, file->real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  // Nameless files take their own address as key, which is unique while they are open.
  new (&file->key)
      std::string(name ? std::string(name) : "temp:" + std::to_string(reinterpret_cast<std::uintptr_t>(f)));
  sqlite3_int64 size = 0;
  file->real->pMethods->xFileSize(file->real, &size);
  {
    std::lock_guard lock(st.mutex);
    // A second open of the same path finds the entry and adds nothing, so a file shared by several
    // connections counts once. Content already there at the first open does count.
    const auto [it, added] = st.sizes.emplace(file->key, size);
    if (added) st.used += size;
  }
  file->base.pMethods = &st.methods;
  return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *vfs, const char *name, int syncDir) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  const int rc = st.real->xDelete(st.real, name, syncDir);
  std::lock_guard lock(st.mutex);
  forget(st, name);
  return rc;
}

int vfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  return st.real->xAccess(st.real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs *vfs, const char *name, int n, char *out) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  return st.real->xFullPathname(st.real, name, n, out);
}
int vfsRandomness(sqlite3_vfs *vfs, int n, char *out) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  return st.real->xRandomness(st.real, n, out);
}
int vfsSleep(sqlite3_vfs *vfs, int us) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  return st.real->xSleep(st.real, us);
}
int vfsCurrentTime(sqlite3_vfs *vfs, double *out) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  return st.real->xCurrentTime(st.real, out);
}
int vfsLastError(sqlite3_vfs *vfs, int n, char *out) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  return st.real->xGetLastError(st.real, n, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out) {
  auto &st = *static_cast<State *>(vfs->pAppData);
  return st.real->xCurrentTimeInt64(st.real, out);
}

}  // namespace

FullDiskVfs::FullDiskVfs(std::int64_t budget) : state_(std::make_unique<State>()) {
  State &st = *state_;
  st.budget = budget;
  // Looked up before registering, since afterwards the default would be this VFS and the calls
  // would forward to themselves.
  st.real = sqlite3_vfs_find(nullptr);
  if (st.real == nullptr) throw std::runtime_error("no default SQLite VFS");
  st.methods = {3,          fileClose,  fileRead,    fileWrite,      fileTruncate, fileSync,
                fileSize,   fileLock,   fileUnlock,  fileCheckLock,  fileControl,  fileSectorSize,
                fileDevice, fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap, fileFetch,
                fileUnfetch};
  st.vfs.iVersion = 2;
  // SQLite allocates this many bytes per file: File first, then the room the real VFS asks for,
  // which vfsOpen reaches as `file + 1`.
  st.vfs.szOsFile = static_cast<int>(sizeof(File)) + st.real->szOsFile;
  st.vfs.mxPathname = st.real->mxPathname;
  st.vfs.zName = "solvane-full-disk";
  st.vfs.pAppData = &st;
  st.vfs.xOpen = vfsOpen;
  st.vfs.xDelete = vfsDelete;
  st.vfs.xAccess = vfsAccess;
  st.vfs.xFullPathname = vfsFullPathname;
  st.vfs.xRandomness = vfsRandomness;
  st.vfs.xSleep = vfsSleep;
  st.vfs.xCurrentTime = vfsCurrentTime;
  st.vfs.xGetLastError = vfsLastError;
  st.vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  // The 1 makes it the default, so connections opened from now on without naming a VFS go through
  // it.
  sqlite3_vfs_register(&st.vfs, 1);
}

FullDiskVfs::~FullDiskVfs() {
  sqlite3_vfs_unregister(&state_->vfs);
  sqlite3_vfs_register(state_->real, 1);
}

// Lowering the budget below what is in use removes nothing; it only makes later writes fail until
// enough is freed or the budget rises.
void FullDiskVfs::setBudget(std::int64_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->budget = bytes;
}

void FullDiskVfs::countFiles(std::string prefix) {
  std::lock_guard lock(state_->mutex);
  state_->counted.push_back(std::move(prefix));
}

std::int64_t FullDiskVfs::used() const {
  std::lock_guard lock(state_->mutex);
  return state_->usedNow();
}

// Negative when the budget has been set below the usage: 1000 with 4096 in use gives -3096.
std::int64_t FullDiskVfs::freeBytes() const {
  std::lock_guard lock(state_->mutex);
  return state_->budget - state_->usedNow();
}

int FullDiskVfs::refusedWrites() const {
  std::lock_guard lock(state_->mutex);
  return state_->refused;
}

}  // namespace solvane::test
