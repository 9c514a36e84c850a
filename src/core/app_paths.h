#pragma once

#include <QString>

namespace solvane::paths {

// Per-user folders. On Linux the application-support folder is
// ~/.local/share/Solvane (QStandardPaths::AppDataLocation). None of these
// creates the folder.
[[nodiscard]] QString appSupportDir();
[[nodiscard]] QString documentsDir();
[[nodiscard]] QString tempDir();

// Points the folders elsewhere (tests, headless runs). An empty text restores
// the platform folder.
void overrideAppSupportDir(const QString &dir);
void overrideDocumentsDir(const QString &dir);

}  // namespace solvane::paths
