/*
 * Maps an errno value to a short phrase through one switch of fixed texts, so it keeps no state
 * between calls. Codes that come to the same thing for a user share a phrase.
 */
#include "sdk/errors/reason.h"

#include <cerrno>

namespace sdk::errors {

std::string SystemReason(int code) {
  switch (code) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
    case EPERM:
      return "Permission denied";
    case EISDIR:
      return "it is a folder";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case ELOOP:
      return "too many levels of symbolic links";
    case ENAMETOOLONG:
      return "the name is too long";
    case EEXIST:
      return "it exists already";
    case ENOSPC:
      return "No space left on device";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "File too large";
    case EROFS:
      return "the file system is read-only";
    case EIO:
      return "the device failed to read or write (input/output error)";
    case EBADF:
      return "it is closed";
    case EPIPE:
      return "its reader has gone";
    case EMFILE:
    case ENFILE:
      return "too many files are open";
    case ENOMEM:
      return "out of memory";
    case ENXIO:
    case ENODEV:
      return "no such device";
    case EBUSY:
      return "it is busy";
    case ETXTBSY:
      return "it is a program that is running";
    case EXDEV:
      return "it is on another file system";
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so giving it a case of its own would be a
    // duplicate label and fail to compile.
    case EAGAIN:
      return "it would have to wait";
    case EINTR:
      return "a signal interrupted it";
    default:
      // Zero gets no special treatment: it ends here too, as "system error 0".
      return "system error " + std::to_string(code);
  }
}

}  // namespace sdk::errors
