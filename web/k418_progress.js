// The engine's progress callback (k418_web.cpp): handed on to the page's
// Module.onStage, when it has one.
mergeInto(LibraryManager.library, {
  k418_progress: function (stage, done, total) {
    if (Module.onStage) Module.onStage(UTF8ToString(stage), done, total);
  },
});
