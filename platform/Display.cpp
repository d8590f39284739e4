// SPDX-License-Identifier: GPL-3.0-or-later
#include "Display.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QScopeGuard>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <shared_mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace platform {

namespace {

// A name from the environment as the user can read it on one line: invalid UTF-8 and control
// characters become U+FFFD.
QByteArray Shown(const QByteArray& name) {
    QString text = QString::fromUtf8(name);
    for (QChar& character : text) {
        if (character.category() == QChar::Other_Control) {
            character = QChar::ReplacementCharacter;
        }
    }
    return text.toUtf8();
}

// The display of a platform in the user's words: X11's DISPLAY, Wayland's WAYLAND_DISPLAY.
QByteArray DisplayOf(const QByteArray& platform) {
    if (platform.startsWith("wayland")) {
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        // Wayland's own default when the variable is not set.
        return "Wayland «" + Shown(wayland.isEmpty() ? QByteArray("wayland-0") : wayland) + "»";
    }
    const QByteArray x11 = qgetenv("DISPLAY");
    return x11.isEmpty() ? QByteArray("X11: переменная DISPLAY не задана")
                         : "X11 «" + Shown(x11) + "»";
}

bool IsDisplayPlatform(const QByteArray& platform) {
    return platform.startsWith("xcb") || platform.startsWith("wayland");
}

// The platforms the toolkit was asked for: QT_QPA_PLATFORM's list ("wayland;xcb", with the
// arguments after a colon left out) or, without it, those of the session's displays.
QList<QByteArray> AskedPlatforms() {
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    QList<QByteArray> platforms;
    if (asked.isEmpty()) {
        const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        if (wayland) {
            platforms.append("wayland");
        }
        if (!wayland || !qEnvironmentVariableIsEmpty("DISPLAY")) {
            platforms.append("xcb");
        }
        return platforms;
    }
    for (const QByteArray& entry : asked.split(';')) {
        const QByteArray name = entry.split(':').constFirst().toLower();
        if (!name.isEmpty()) {
            platforms.append(name);
        }
    }
    return platforms;
}

bool CanConnectX11() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

// Whether the compositor's socket takes a connection, which is as far as libwayland-client
// gets before it speaks the protocol.
bool CanConnectWayland() {
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty()) {
        path = "wayland-0";
    }
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return false;
        }
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof(address.sun_path))) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        socket >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (socket >= 0) {
        close(socket);
    }
    return connected;
}

bool CanConnect(const QByteArray& platform) {
    return platform.startsWith("xcb") ? CanConnectX11() : CanConnectWayland();
}

QByteArray DescriptorLimitReached() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return "не хватает файловых дескрипторов (предел — " +
           QByteArray::number(quint64(limit.rlim_cur)) + ")";
}

// What the process is short of, found by asking for it: a pipe's two descriptors, and as much
// address space as loading a platform plugin with its libraries maps. Empty when neither is.
QByteArray Shortage() {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) == 0) {
        close(pipe[0]);
        close(pipe[1]);
    } else if (errno == EMFILE) {
        return DescriptorLimitReached();
    } else if (errno == ENFILE) {
        return "не хватает файловых дескрипторов в системе";
    }
    constexpr size_t probe = size_t(64) << 20;
    void* space =
        mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) {
        return "не хватает памяти";
    }
    munmap(space, probe);
    return {};
}

QByteArray WithShortage(const QByteArray& what, const QByteArray& shortage) {
    return shortage.isEmpty() ? what : what + ": " + shortage;
}

QByteArray PlatformLine(const QList<QByteArray>& platforms) {
    QList<QByteArray> shown;
    for (const QByteArray& platform : platforms) {
        shown.append("«" + Shown(platform) + "»");
    }
    return shown.isEmpty() ? QByteArray("не удалось запустить платформу Qt")
                           : "не удалось запустить платформу Qt " + shown.join(", ");
}

std::thread::id mainThread;
std::atomic<bool> applicationMade{false};

// What a fatal error of the toolkit says it could not do, decided by what is missing when it
// comes, never by its text: an event dispatcher in this thread, the platform (while the
// application object is being made), a connection to the display, file descriptors or memory.
QByteArray Failure() {
    const QByteArray shortage = Shortage();
    const QByteArray started = QGuiApplication::platformName().toUtf8();
    const bool loopMissing = QAbstractEventDispatcher::instance() == nullptr &&
                             (!started.isEmpty() || std::this_thread::get_id() != mainThread);
    if (loopMissing) {
        return WithShortage("не удалось запустить цикл событий", shortage);
    }
    if (applicationMade) {
        return WithShortage("сбой библиотеки Qt", shortage);
    }
    if (!started.isEmpty()) {
        return WithShortage(PlatformLine({started}), shortage);
    }
    const QList<QByteArray> asked = AskedPlatforms();
    if (!shortage.isEmpty() || asked.isEmpty()) {
        return WithShortage(PlatformLine(asked), shortage);
    }
    QList<QByteArray> displays;
    for (const QByteArray& platform : asked) {
        if (!IsDisplayPlatform(platform) || CanConnect(platform)) {
            return PlatformLine(asked);
        }
        displays.append(DisplayOf(platform));
    }
    return "не удалось открыть дисплей " + displays.join("; ");
}

void WriteAll(int descriptor, const QByteArray& text) {
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t written =
            write(descriptor, text.constData() + done, size_t(text.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += written;
    }
}

QByteArray programName;
int endStatus = 0;

// The toolkit's own messages about a failure are left out unless the user asks for them the
// way Qt's documentation says to when a platform plugin does not load.
bool ShowToolkitLines() {
    return qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") != 0;
}

// What goes to standard error during the start. Descriptor 2 is a memory file then, so that
// the lines libraries such as Xlib write themselves are held too; where no descriptor is left
// for that, the toolkit's messages are held in memory.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    QByteArray function;
    QByteArray category;
    bool hasFile;
    bool hasFunction;
    bool hasCategory;
    int line;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::atomic<bool> holding{false};
int realError = -1; // the standard error the user gave, while descriptor 2 is the memory file
std::atomic<int> heldOutput{-1};
std::mutex heldMutex;
std::vector<HeldMessage> heldMessages;

void HoldStandardError() {
    realError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int held = realError < 0 ? -1 : memfd_create("formulon-held-stderr", MFD_CLOEXEC);
    if (held >= 0 && dup2(held, STDERR_FILENO) >= 0) {
        heldOutput = held;
        return;
    }
    if (held >= 0) {
        close(held);
    }
    if (realError >= 0) {
        close(realError);
    }
    realError = -1;
}

void PassOnHeldMessages() {
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        messages.swap(heldMessages);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(
            message.hasFile ? message.file.constData() : nullptr, message.line,
            message.hasFunction ? message.function.constData() : nullptr,
            message.hasCategory ? message.category.constData() : nullptr);
        previousHandler(message.type, context, message.text);
    }
}

QByteArray HeldOutput(int held) {
    QByteArray text(qsizetype(lseek(held, 0, SEEK_END)), Qt::Uninitialized);
    return pread(held, text.data(), size_t(text.size()), 0) == text.size() ? text : QByteArray();
}

std::terminate_handler previousTerminate = nullptr;
// The line for memory running out while the application object is made, which is while the
// platform starts; made beforehand, since no memory is left to make it then.
QByteArray platformOutOfMemory;
std::atomic<bool> ending{false};
// Held shared while a message is passed on, alone while the held output is released or the
// process ends, so that no other thread's message slips in between.
std::shared_mutex passing;
// Whether this thread holds `passing` shared: a message passed on can run out of memory, and the
// ending that follows must not wait for the lock its own thread holds.
thread_local bool passingHere = false;

// Gives descriptor 2 back to the user's standard error, with what was written to it meanwhile,
// and passes on the messages held in memory.
void EndHolding() {
    const std::unique_lock alone(passing);
    if (!holding.exchange(false)) {
        return;
    }
    std::set_terminate(previousTerminate);
    if (const int held = heldOutput.exchange(-1); held >= 0) {
        const QByteArray text = HeldOutput(held);
        dup2(realError, STDERR_FILENO);
        close(realError);
        close(held);
        WriteAll(STDERR_FILENO, text);
    }
    PassOnHeldMessages();
}

// Ends the process with one line and the status. What was held is dropped, or with
// QT_DEBUG_PLUGINS passed on before the line, the toolkit's own message last. While the start
// holds descriptor 2 the line goes to the user's standard error directly, and descriptor 2 stays
// the memory file, so that a library's line written meanwhile by another thread is dropped too.
template <typename ToolkitMessage>
[[noreturn]] void EndWith(const QByteArray& what, ToolkitMessage toolkitMessage) {
    if (ending.exchange(true)) {
        for (;;) {
            pause(); // another thread is ending the process
        }
    }
    std::unique_lock alone(passing, std::defer_lock);
    if (!passingHere) {
        alone.lock();
    }
    const int error = holding && heldOutput >= 0 ? realError : STDERR_FILENO;
    if (ShowToolkitLines()) {
        // Passing the toolkit's lines on takes memory, which may be what ran out; the line
        // comes all the same.
        try {
            if (holding) {
                PassOnHeldMessages();
            }
            toolkitMessage();
            if (error != STDERR_FILENO) {
                WriteAll(error, HeldOutput(heldOutput));
            }
        } catch (...) {
        }
    }
    // A standard error that is a closed pipe ends the process with the status, not SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // In parts, for the line must come out where no memory is left to join them.
    for (const QByteArray& part :
         {programName, QByteArray::fromRawData(": ", 2), what, QByteArray::fromRawData(".\n", 2)}) {
        WriteAll(error, part);
    }
    std::_Exit(endStatus);
}

[[noreturn]] void EndWith(const QByteArray& what) {
    EndWith(what, [] {});
}

// An allocation that fails while the toolkit starts throws std::bad_alloc (Qt 6.4's qBadAlloc
// under `ulimit -v 105000`), which nothing catches.
// Nothing is allocated on the way out of memory: another std::bad_alloc in a terminate handler
// would abort after all.
[[noreturn]] void OnTerminate() {
    try {
        if (const std::exception_ptr thrown = std::current_exception()) {
            std::rethrow_exception(thrown);
        }
    } catch (const std::bad_alloc&) {
        if (!applicationMade && !platformOutOfMemory.isEmpty()) {
            EndWith(platformOutOfMemory);
        }
        static constexpr char outOfMemory[] = "сбой библиотеки Qt: не хватает памяти";
        EndWith(QByteArray::fromRawData(outOfMemory, sizeof(outOfMemory) - 1));
    } catch (...) {
    }
    EndWith(WithShortage("сбой библиотеки Qt", Shortage()));
}

// Qt's X11 platform reads its events in a thread of its own and the session bus is served by
// another, and where one cannot be created Qt waits for it for ever (Qt 6.4 under
// `ulimit -v 92000`: its warning, then no window). Whether a thread can be created now, as one
// Qt asks for would be; glibc keeps the stack of a joined thread for the next one.
bool CanStartThread() {
    pthread_t thread{};
    if (pthread_create(
            &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) {
        return false;
    }
    pthread_join(thread, nullptr);
    return true;
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        EndWith(Failure(), [&] { previousHandler(type, context, text); });
    }
    // The toolkit warns when a thread of its own cannot be started, and then waits for it (Qt
    // 6.8's session-bus thread while the platform starts). During the start, a message in a
    // process that cannot start a thread ends it.
    if (holding && !CanStartThread()) {
        EndWith(WithShortage("не удалось запустить поток для библиотеки Qt", Shortage()),
                [&] { previousHandler(type, context, text); });
    }
    const std::shared_lock shared(passing);
    passingHere = true;
    const auto passed = qScopeGuard([] { passingHere = false; });
    if (ending && !ShowToolkitLines()) {
        return; // the process is ending with its own line
    }
    if (holding && heldOutput < 0) {
        const std::lock_guard lock(heldMutex);
        try {
            heldMessages.push_back({type, context.file, context.function, context.category,
                                    context.file != nullptr, context.function != nullptr,
                                    context.category != nullptr, context.line, text});
        } catch (const std::bad_alloc&) {
            // No memory to hold it: the message is lost, and the lock is not left held for
            // an ending that passes the held messages on.
        }
        return;
    }
    previousHandler(type, context, text);
}

// Whether two more descriptors can be opened now. The first paint on X11 takes a shared-memory
// segment from the server as a descriptor, and where no room is left for it libxcb waits for the
// reply for ever (Qt 6.4 and 6.8 with one descriptor to spare).
bool TwoDescriptorsLeft() {
    const int first = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    const int second = first < 0 ? -1 : fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    for (const int descriptor : {first, second}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    return second >= 0;
}

// The start ends a second after the window's first paint. That paint starts the raster
// engine's helper threads, and a thread that cannot have its event loop fails a moment after
// it was started, on a busy machine some milliseconds later.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(1000, this, [this] {
                EndHolding();
                deleteLater();
            });
        }
        return false;
    }
};

// Set while the watch lives. The toolkit ends the process with exit(1) from inside the event
// loop when the display goes away, which is the only way the process can end while the loop
// still runs: every ending of the program's own leaves the loop first.
QByteArray lostDisplayLine;
int lostDisplayStatus = 0;
QtMessageHandler beforeWatch = nullptr;

void EndOnLostDisplay() {
    if (!lostDisplayLine.isEmpty()) {
        endStatus = lostDisplayStatus;
        EndWith(lostDisplayLine);
    }
}

bool X11ConnectionBroken() {
    const auto* x11 = qGuiApp == nullptr
                          ? nullptr
                          : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && xcb_connection_has_error(x11->connection()) != 0;
}

// The toolkit's message that the X11 connection broke comes just before it ends the process;
// the watch's own line says it instead.
void OnMessageWhileWatching(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    if (X11ConnectionBroken() && !ShowToolkitLines()) {
        return;
    }
    beforeWatch(type, context, text);
}

} // namespace

ToolkitStart::ToolkitStart(const char* program, int failedStatus) {
    programName = program;
    endStatus = failedStatus;
    mainThread = std::this_thread::get_id();
    HoldStandardError();
    holding = true;
    previousTerminate = std::set_terminate(&OnTerminate);
    platformOutOfMemory = WithShortage(PlatformLine(AskedPlatforms()), "не хватает памяти");
    previousHandler = qInstallMessageHandler(&OnToolkitMessage);
}

ToolkitStart::~ToolkitStart() {
    EndHolding();
    qInstallMessageHandler(previousHandler);
}

void ToolkitStart::DisplayOpened() {
    applicationMade = true;
    const QList<QByteArray> platform{QGuiApplication::platformName().toUtf8()};
    if (QGuiApplication::primaryScreen() == nullptr) {
        EndWith(WithShortage(PlatformLine(platform), "нет экрана"));
    }
    if (!CanStartThread()) {
        EndWith(WithShortage("не удалось запустить поток для библиотеки Qt", Shortage()));
    }
    if (!TwoDescriptorsLeft()) {
        EndWith(WithShortage(PlatformLine(platform), DescriptorLimitReached()));
    }
}

void ToolkitStart::WindowShown(QWidget& window) {
    new FirstPaint(window); // owned by the window
}

LostDisplayWatch::LostDisplayWatch(const char* program, int status) {
    programName = program;
    const QByteArray platform = QGuiApplication::platformName().toUtf8();
    lostDisplayLine =
        "соединение с дисплеем " +
        (IsDisplayPlatform(platform) ? DisplayOf(platform) : "«" + Shown(platform) + "»") +
        " потеряно";
    lostDisplayStatus = status;
    beforeWatch = qInstallMessageHandler(&OnMessageWhileWatching);
    static const bool registered = std::atexit(EndOnLostDisplay) == 0;
    static_cast<void>(registered);
}

LostDisplayWatch::~LostDisplayWatch() {
    qInstallMessageHandler(beforeWatch);
    lostDisplayLine.clear();
}

} // namespace platform
