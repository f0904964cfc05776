// GLib names a struct member "signals", which Qt defines as a keyword: GLib comes first.
#include <libsecret/secret.h>

#include "SecretKeyring.h"

#include <memory>

namespace ravlo {

namespace {

// The schema of our items. SECRET_SCHEMA_DONT_MATCH_NAME: a search matches the two attributes
// and not the schema name, so an item is found whichever program wrote it with them.
const SecretSchema *schema()
{
    // Static, because callers get a pointer to it; the entry with the null name ends the attribute
    // list.
    static const SecretSchema kSchema = {
        "ai.corvanel.app.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &kSchema;
}

// Gives back the one reference that the smart pointer owns, so a GRef must be built from a pointer
// whose reference belongs to the caller, not from a borrowed one.
struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GRef = std::unique_ptr<T, GObjectUnref>;

// No null test is needed: unique_ptr does not call its deleter for a null pointer, which is the
// usual case of a call without an error.
struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorRef = std::unique_ptr<GError, ErrorFree>;

struct HashUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};

// Frees the list's nodes and drops the reference held on each item; item pointers taken from the
// list without a reference of their own must not be used after that.
struct ItemsFree {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemsFree>;

// A SecretValue is reference-counted but is not a GObject, so g_object_unref() would be the wrong
// way to release it.
struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};

// A call's cancellable, shared by the work and the caller that cancels it on time-out.
using Cancellable = std::shared_ptr<GCancellable>;

Cancellable makeCancellable()
{
    // The copies share a single GObject reference, dropped by whichever holder goes last, the work
    // or the canceller.
    return Cancellable(g_cancellable_new(), [](GCancellable *c) { g_object_unref(c); });
}

// Also the success mark of the inner steps connect() and search(), whose callers read just the
// status and go on.
Keyring::Reply ok(QByteArray secret = {})
{
    return {Keyring::Status::ok, std::move(secret), {}};
}

Keyring::Reply failure(Keyring::Status status, const QString &reason)
{
    return {status, {}, reason};
}

// The reply for a libsecret error: our cancellation is a time-out, a locked object is no
// interaction allowed, a denial is an authentication failure, the rest a refusal.
Keyring::Reply failure(const GError *error)
{
    // Copies the text, because the caller's ErrorRef frees the error as soon as the reply is
    // returned.
    const QString reason = QString::fromUtf8(error->message);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return failure(Keyring::Status::timedOut, QStringLiteral("the keyring did not answer in time"));
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return failure(Keyring::Status::interactionNotAllowed, reason);
    // An object that the service no longer knows gives the same status as a search without a
    // match, so callers have one case to handle.
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
        return failure(Keyring::Status::notFound, reason);
    // A denial can arrive as a D-Bus error or as GIO's own permission error; the two have
    // different domains and need separate tests.
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))
        return failure(Keyring::Status::authenticationFailed, reason);
    return failure(Keyring::Status::refused, reason);
}

std::unique_ptr<GHashTable, HashUnref> attributesOf(const QByteArray &service, const QByteArray &account)
{
    // The table borrows the texts, which outlive it in the caller.
    std::unique_ptr<GHashTable, HashUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    // The casts are there because GLib takes non-const pointers. The table was made without
    // destroy functions, so it frees neither keys nor values.
    g_hash_table_insert(attributes.get(), const_cast<char *>("service"), const_cast<char *>(service.constData()));
    g_hash_table_insert(attributes.get(), const_cast<char *>("account"), const_cast<char *>(account.constData()));
    return attributes;
}

// What one call works with: the service proxy and the items with the item's attributes, in
// every collection, locked ones included (a search without SECRET_SEARCH_UNLOCK).
struct Found {
    // Declared before the items so that it is destroyed after them.
    GRef<SecretService> service;
    ItemList items;
};

Keyring::Reply connect(GRef<SecretService> &service, GCancellable *cancellable)
{
    // libsecret reports errors through a plain pointer that must be null on entry. Wrapping it
    // right after the call means that every return path below frees it.
    GError *raw = nullptr;
    // Opening the session here puts the set-up for transferring secrets under this call's
    // cancellable as well.
    service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &raw));
    ErrorRef error(raw);
    if (error)
        return failure(error.get());
    if (!service)
        return failure(Keyring::Status::refused, QStringLiteral("no Secret Service on the session bus"));
    return ok();
}

Keyring::Reply search(const Keyring::Item &item, SecretSearchFlags flags, Found &found, GCancellable *cancellable)
{
    if (const Keyring::Reply connected = connect(found.service, cancellable); connected.status != Keyring::Status::ok)
        return connected;
    // Named variables, not temporaries: the attribute table keeps bare pointers into these bytes,
    // and they must stay alive until the search has returned.
    const QByteArray service = item.service.toUtf8();
    const QByteArray account = item.account.toUtf8();
    const auto attributes = attributesOf(service, account);
    GError *raw = nullptr;
    // Without SECRET_SEARCH_ALL libsecret returns just the first match, which might be locked
    // while another one is readable.
    found.items.reset(secret_service_search_sync(found.service.get(), schema(), attributes.get(),
                                                 SecretSearchFlags(SECRET_SEARCH_ALL | flags), cancellable, &raw));
    ErrorRef error(raw);
    if (error)
        return failure(error.get());
    // GLib's empty list is a null pointer, so null without an error means that nothing matched.
    if (!found.items)
        return failure(Keyring::Status::notFound, QStringLiteral("no such item"));
    return ok();
}

// The first item that is not locked; none when every one is.
SecretItem *firstUnlocked(GList *items)
{
    // The result is borrowed from the list, so the caller's Found must stay alive while the item
    // is in use. With a locked item first and an unlocked one second, the second is returned.
    for (GList *entry = items; entry; entry = entry->next)
        if (!secret_item_get_locked(SECRET_ITEM(entry->data)))
            return SECRET_ITEM(entry->data);
    return nullptr;
}

Keyring::Reply lockedItem()
{
    return failure(Keyring::Status::interactionNotAllowed, QStringLiteral("the item is in a locked collection"));
}

Keyring::Reply lookupNow(const Keyring::Item &item, GCancellable *cancellable)
{
    Found found;
    // Asks for the secrets along with the items, which normally saves a second round trip.
    if (const Keyring::Reply searched = search(item, SECRET_SEARCH_LOAD_SECRETS, found, cancellable);
        searched.status != Keyring::Status::ok)
        return searched;
    SecretItem *unlocked = firstUnlocked(found.items.get());
    if (!unlocked)
        return lockedItem();
    std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(unlocked));
    // Null means that the search did not load this item's secret, so it is fetched by a call of
    // its own and then read again.
    if (!value) {
        GError *raw = nullptr;
        secret_item_load_secret_sync(unlocked, cancellable, &raw);
        ErrorRef error(raw);
        if (error)
            return failure(error.get());
        value.reset(secret_item_get_secret(unlocked));
    }
    if (!value)
        return failure(Keyring::Status::refused, QStringLiteral("the keyring gave no secret for the item"));
    gsize length = 0;
    // The explicit length keeps zero bytes inside a secret: the three bytes a, 0, b come back as
    // three, where reading up to the zero would give one. QByteArray makes its own copy, which is
    // needed because the value is released on return.
    const gchar *bytes = secret_value_get(value.get(), &length);
    return ok(QByteArray(bytes, static_cast<qsizetype>(length)));
}

std::unique_ptr<SecretValue, ValueUnref> valueOf(const QByteArray &secret)
{
    // The length is passed along so that zero bytes are kept, and the new value holds its own copy
    // of the bytes.
    return std::unique_ptr<SecretValue, ValueUnref>(
        secret_value_new(secret.constData(), static_cast<gssize>(secret.size()), "text/plain"));
}

Keyring::Reply updateNow(const Keyring::Item &item, const QByteArray &secret, GCancellable *cancellable)
{
    Found found;
    // The old secret is about to be replaced, so the search does not load it.
    if (const Keyring::Reply searched = search(item, SECRET_SEARCH_NONE, found, cancellable);
        searched.status != Keyring::Status::ok)
        return searched;
    // Same choice as in lookupNow(): a locked match is passed over as long as an unlocked one
    // exists, and lockedItem() is the answer when all are locked.
    SecretItem *unlocked = firstUnlocked(found.items.get());
    if (!unlocked)
        return lockedItem();
    GError *raw = nullptr;
    // The temporary value lives until the end of this statement, and so through the whole blocking
    // call.
    secret_item_set_secret_sync(unlocked, valueOf(secret).get(), cancellable, &raw);
    ErrorRef error(raw);
    if (error)
        return failure(error.get());
    return ok();
}

Keyring::Reply removeNow(const Keyring::Item &item, GCancellable *cancellable)
{
    Found found;
    if (const Keyring::Reply searched = search(item, SECRET_SEARCH_NONE, found, cancellable);
        searched.status != Keyring::Status::ok)
        return searched;
    bool anyLocked = false;
    // Goes through every match instead of stopping at the first, since a duplicate left in another
    // collection would be found by the next lookup. With three matches of which the second is
    // locked, the first and third are deleted and the reply is interactionNotAllowed. An error
    // ends the loop at once, and items deleted before it stay deleted.
    for (GList *entry = found.items.get(); entry; entry = entry->next) {
        SecretItem *each = SECRET_ITEM(entry->data);
        if (secret_item_get_locked(each)) {
            anyLocked = true;
            continue;
        }
        // Fresh for each item, as GLib wants a null error pointer on entry.
        GError *raw = nullptr;
        secret_item_delete_sync(each, cancellable, &raw);
        ErrorRef error(raw);
        if (error)
            return failure(error.get());
    }
    // An item left behind in a locked collection is still there on the next start.
    if (anyLocked)
        return lockedItem();
    return ok();
}

Keyring::Reply addNow(const Keyring::Item &item, const QString &label, const QByteArray &secret,
                      GCancellable *cancellable)
{
    GRef<SecretService> service;
    if (const Keyring::Reply connected = connect(service, cancellable); connected.status != Keyring::Status::ok)
        return connected;
    GError *raw = nullptr;
    // Goes straight to the default collection without a search, so matching items elsewhere play
    // no part here. A null result without an error means that no collection has the default alias.
    GRef<SecretCollection> collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                       SECRET_COLLECTION_NONE, cancellable, &raw));
    ErrorRef error(raw);
    if (error)
        return failure(error.get());
    if (!collection)
        return failure(Keyring::Status::refused, QStringLiteral("the keyring has no default collection"));
    // Writing into a locked collection would ask the user to unlock it.
    if (secret_collection_get_locked(collection.get()))
        return failure(Keyring::Status::interactionNotAllowed, QStringLiteral("the default collection is locked"));
    const QByteArray serviceText = item.service.toUtf8();
    const QByteArray account = item.account.toUtf8();
    const auto attributes = attributesOf(serviceText, account);
    // The replace flag makes a repeated add overwrite the item with these attributes instead of
    // creating a second one. The label's bytes and the secret value are temporaries that last
    // until this blocking call has returned.
    GRef<SecretItem> created(secret_item_create_sync(collection.get(), schema(), attributes.get(),
                                                     label.toUtf8().constData(), valueOf(secret).get(),
                                                     SECRET_ITEM_CREATE_REPLACE, cancellable, &raw));
    // raw was still null going into the create call, because an error from the collection step has
    // already returned; the same owner now takes over the second error, if any.
    error.reset(raw);
    if (error)
        return failure(error.get());
    if (!created)
        return failure(Keyring::Status::refused, QStringLiteral("the keyring made no item"));
    return ok();
}

// Runs `work` with a fresh cancellable on the pool, bounded by `timeout`.
template <typename Work> Keyring::Reply bounded(BoundedCalls &calls, std::chrono::milliseconds timeout, Work work)
{
    // One per call, because a cancelled GCancellable stays cancelled and would make the next call
    // fail at once.
    const Cancellable cancellable = makeCancellable();
    // Both lambdas hold a share, so the cancellable outlives the caller's wait if the work goes
    // on. Cancelling makes the blocked libsecret call return G_IO_ERROR_CANCELLED, which failure()
    // turns into timedOut.
    return calls.run([cancellable, work = std::move(work)] { return work(cancellable.get()); },
                     [cancellable] { g_cancellable_cancel(cancellable.get()); }, timeout);
}

} // namespace

SecretKeyring::SecretKeyring(QObject *parent) : Keyring(parent)
{}

SecretKeyring::~SecretKeyring() = default;

Keyring::Reply SecretKeyring::lookup(const Item &item, std::chrono::milliseconds timeout)
{
    // Captured by value, as in the three operations below: the work may still be running when the
    // caller has timed out and its arguments are gone.
    return bounded(pool_, timeout, [item](GCancellable *cancellable) { return lookupNow(item, cancellable); });
}

Keyring::Reply SecretKeyring::update(const Item &item, const QByteArray &secret, std::chrono::milliseconds timeout)
{
    return bounded(pool_, timeout,
                   [item, secret](GCancellable *cancellable) { return updateNow(item, secret, cancellable); });
}

Keyring::Reply SecretKeyring::remove(const Item &item, std::chrono::milliseconds timeout)
{
    return bounded(pool_, timeout, [item](GCancellable *cancellable) { return removeNow(item, cancellable); });
}

Keyring::Reply SecretKeyring::add(const Item &item, const QString &label, const QByteArray &secret,
                                  std::chrono::milliseconds timeout)
{
    // The secret travels with the job as well, so the job holds it until it is done with.
    return bounded(pool_, timeout, [item, label, secret](GCancellable *cancellable) {
        return addNow(item, label, secret, cancellable);
    });
}

} // namespace ravlo
