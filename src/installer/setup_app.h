// The installer's process-wide objects beyond the shared setup state: the
// package it installs from and the language catalogue. Both are constructed
// during static initialisation, in that order, before the application object
// runs the setup dialog, and live until the process ends.
#pragma once
#include "archive/package_archive.h"
#include "setup/install_job.h"
#include "l10n/language_catalogue.h"

#include <windows.h>

extern TPackageArchive package;
extern LanguageCatalogue catalogue;
// Created by the setup dialog, reset when the installation starts, set by the
// worker as its last action.
extern HANDLE installDone;
// The worker's account of the installation, read after installDone.
extern InstallResult installResult;
