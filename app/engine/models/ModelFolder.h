#pragma once

#include <QString>

#include <optional>

namespace ravlo {

// The search for an in-process model's folder, shared by the recognizer and the preview
// transcriber: <bundle>/<bundlePath>, then, unless the build configuration is "release",
// <data folder>/<dataPath>; the first that holds `file` is the model folder. A candidate whose
// base folder is unknown (an empty text) is skipped. Safe from any thread; looks at the files at
// each call.
namespace ModelFolder {

struct Places {
    QString bundlePath; // below the bundle, as "models/granite"
    QString dataPath;   // below the data folder, as "models/granite"
    QString file;       // the file that marks a model folder, as "model.safetensors"
};

// The search in the running application's bundle and data folder.
std::optional<QString> find(const Places &places);
// The same search in given folders: `release` is whether the build configuration is "release".
std::optional<QString> findIn(const Places &places, const QString &bundleFolder, const QString &dataFolder,
                              bool release);

// Whether the information list's "RVBuildConfiguration" is the text "release".
bool isReleaseBuild();

} // namespace ModelFolder
} // namespace ravlo
