#pragma once

#include <QObject>

#include <memory>

namespace ravlo {

class X11Connection;

// Whether an X display has an XEmbed system tray: an owner of the selection
// _NET_SYSTEM_TRAY_S<n> of its default screen n (freedesktop.org's System Tray Protocol).
//
// Watched on a connection of its own and without ever waiting for the server: each request's
// answer is read on the GUI thread when the connection's socket has data. A tray that starts
// announces itself with a MANAGER client message to the root window; a tray that ends destroys
// its selection window, whose destruction the watch asks to hear about. Either makes the watch
// ask for the owner again. Without a display, or once the display went away, there is no tray.
class XEmbedTrayWatch final : public QObject {
    Q_OBJECT
public:
    // Watches the display of $DISPLAY.
    explicit XEmbedTrayWatch(QObject *parent = nullptr);
    ~XEmbedTrayWatch() override;

    // The server has answered the first question for the tray (at once without a display).
    bool answered() const { return answered_; }
    bool trayPresent() const { return owner_ != 0; }

signals:
    // answered() or trayPresent() changed.
    void changed();

private:
    void askForAtoms();
    void readEvents();
    bool readReplies();
    void askForOwner();
    void ownerAnswered(quint32 owner);
    void lost();
    void set(bool answered, quint32 owner);

    std::unique_ptr<X11Connection> display_;
    quint32 managerAtom_ = 0;
    quint32 selectionAtom_ = 0;
    // Sequence numbers of the requests whose replies are awaited (0: none).
    unsigned int managerAsked_ = 0;
    unsigned int selectionAsked_ = 0;
    unsigned int ownerAsked_ = 0;
    bool askAgain_ = false;
    // The owner window whose destruction the watch has asked to hear about.
    quint32 watched_ = 0;
    bool answered_ = false;
    quint32 owner_ = 0;
};

} // namespace ravlo
