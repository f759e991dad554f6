// Loaded into the program by LD_PRELOAD: a file system that tells of a lost write only
// when the file is closed, as NFS or a full quota may. Closing a file whose path ends
// in $ZWIRBEL_CLOSE_FAILS closes it, then fails with EIO.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool FailsToClose(int fd) {
  const char* ending = std::getenv("ZWIRBEL_CLOSE_FAILS");
  if (!ending || fd < 0) return false;
  char path[4096];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  return length > 0 && std::string_view(path, static_cast<std::size_t>(length)).ends_with(ending);
}

template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int close(int fd) {
  const bool fails = FailsToClose(fd);
  const int result = Next<int(int)>("close")(fd);
  if (!fails || result != 0) return result;
  errno = EIO;
  return -1;
}

extern "C" int fclose(FILE* file) {
  const bool fails = FailsToClose(::fileno(file));
  const int result = Next<int(FILE*)>("fclose")(file);
  if (!fails || result != 0) return result;
  errno = EIO;
  return EOF;
}
