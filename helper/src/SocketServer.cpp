/*
 * Puts a listening Unix socket at a path, lets a `ConnectionLoop` serve it until told to stop, and
 * takes the file away again. `listen` has to succeed before `run`, which uses the descriptor it
 * opened. `listen` also notes the device and inode of the file it made; `removeSocketFile`
 * compares them, so a file that has since taken the same name stays.
 */
#include "SocketServer.h"

#include "Log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ravlo::helper {
namespace {

std::runtime_error socketFailure(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Copies without a length check, so the path must already be within `maxPathBytes`; the zeroed
// structure then supplies the terminator.
sockaddr_un addressOf(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// True when something accepts connections on the socket file at `path`.
bool answers(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_un address = addressOf(path);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void checkExisting(const std::string &path)
{
    struct stat info {};
    // `lstat` looks at the name itself, so a symbolic link is refused as "not a socket" even when
    // it leads to one. A name that does not exist passes.
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (!S_ISSOCK(info.st_mode))
        throw std::runtime_error("refusing to replace " + path + ": it is not a socket");
    if (answers(path))
        throw std::runtime_error("another engine already answers on " + path);
}

} // namespace

std::size_t SocketServer::maxPathBytes()
{
    return sizeof(sockaddr_un::sun_path) - 1;
}

SocketServer::SocketServer(std::string path, Respond respond, Settings settings)
    : path_(std::move(path)), respond_(std::move(respond)), settings_(settings)
{}

SocketServer::~SocketServer()
{
    // After `run` the descriptor is -1 and the inode 0, so nothing is left to do here; this
    // matters when `listen` succeeded or failed half-way and `run` did not follow.
    if (listenFd_ >= 0)
        ::close(listenFd_);
    removeSocketFile();
}

void SocketServer::checkPath(const std::string &path)
{
    if (path.empty() || path.size() > maxPathBytes())
        throw std::runtime_error("the socket path is empty or longer than " + std::to_string(maxPathBytes()) +
                                 " bytes");
    checkExisting(path);
}

void SocketServer::listen()
{
    checkPath(path_);
    // Bound beside the final name and renamed into place, so that the name only ever leads
    // to a socket that accepts; directly at the final name when the temporary one is too long.
    std::string bindPath = path_ + ".new";
    if (bindPath.size() > maxPathBytes())
        bindPath = path_;
    ::unlink(bindPath.c_str());
    // Non-blocking: the connection loop accepts until none is left.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        throw socketFailure("cannot make a socket");
    const sockaddr_un address = addressOf(bindPath);
    // Masking 0177 leaves at most 0600, so the file is closed to other users from the moment
    // `bind` creates it. The mask belongs to the whole process and is therefore put back straight
    // after.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(listenFd_, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0)
        throw socketFailure("cannot bind " + bindPath);
    ::chmod(bindPath.c_str(), 0600);
    if (::listen(listenFd_, 128) != 0)
        throw socketFailure("cannot listen on " + bindPath);
    if (bindPath != path_ && ::rename(bindPath.c_str(), path_.c_str()) != 0) {
        ::unlink(bindPath.c_str());
        throw socketFailure("cannot move the socket to " + path_);
    }
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
    }
}

void SocketServer::removeSocketFile()
{
    struct stat info {};
    // Inode 0 stands for "no file of ours", which also makes a second call do nothing.
    if (inode_ != 0 && ::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
        ::unlink(path_.c_str());
    inode_ = 0;
}

void SocketServer::run(int stopFd)
{
    ConnectionLoop loop(respond_, settings_.connections, settings_.clock ? *settings_.clock : systemClock_);
    try {
        // An exception from serving is only logged, so the clean-up below still runs. The socket
        // and its name go before `finish`, so no new client can connect while the requests under
        // way are being answered.
        loop.serve(listenFd_, stopFd, settings_.handover);
    } catch (const std::exception &error) {
        Log::error(error.what());
    }
    ::close(listenFd_);
    listenFd_ = -1;
    removeSocketFile();
    try {
        loop.finish();
    } catch (const std::exception &error) {
        Log::error(error.what());
    }
}

} // namespace ravlo::helper
