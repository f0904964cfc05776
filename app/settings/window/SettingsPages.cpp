/*
 * Supplies the settings view with a factory for each of its four settings panes. Each factory
 * holds its own copy of the services struct, so the caller's struct may go away once registration
 * returns. The references and pointers in that copy still name the caller's objects, which are
 * used each time a pane is opened.
 */
#include "SettingsPages.h"

#include "SettingsView.h"

#include <base/BundleInfo.h>
#include <base/Edition.h>
#include <base/ShippedModel.h>
#include <core/state/Pane.h>
#include <settings/panes/dictation/DictationSettings.h>
#include <settings/panes/general/GeneralSettings.h>
#include <settings/panes/model/ModelSettingsView.h>
#include <settings/panes/privacy/PrivacySettings.h>
#include <settings/tour/TourWindow.h>

#include <memory>

namespace ravlo::settings {

void registerSettingsPages(SettingsView &view, const SettingsPageServices &services)
{
    view.registerPage(Pane::general, [services](QWidget *parent) {
        auto page = std::make_unique<GeneralSettings>(
            services.state, services.launcher, services.telemetry, services.openScene, GeneralSettings::ControlSlot{},
            GeneralSettings::ControlSlot{}, BundleInfo::info(), services.updates, parent);
        // Plain pointers let the tour handler below refer to the shared objects instead of copying
        // them.
        AppState *state = &services.state;
        const Screens *screens = &services.screens;
        SessionWatch *session = services.session;
        // The page is also the connection's context, so the handler is dropped when the page is
        // destroyed.
        QObject::connect(page.get(), &GeneralSettings::tourRequested, page.get(),
                         [state, screens, session] { TourWindow::present(*state, *screens, session); });
        return page;
    });
    view.registerPage(Pane::dictation, [services](QWidget *parent) {
        return std::make_unique<DictationSettings>(services.state, parent);
    });
    // The memory figure is read again each time the page is made.
    view.registerPage(Pane::model, [services](QWidget *parent) {
        return std::make_unique<ModelSettingsView>(services.state, ShippedModel::memoryGb(), parent);
    });
    view.registerPage(Pane::privacy, [services](QWidget *parent) {
        return std::make_unique<PrivacySettings>(services.state, services.acknowledgements, services.launcher,
                                                 Edition::current(), parent);
    });
}

} // namespace ravlo::settings
