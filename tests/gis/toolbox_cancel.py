#!/usr/bin/env python3
"""Runs the toolbox algorithm "Batch corners (k418)" in a QGIS application of
its own and cancels it as a user would (the processing feedback's cancel)
once the program has shown progress past its reading; checks that the run
then ends within a few seconds, fails as cancelled and wrote nothing.

usage: toolbox_cancel.py PLUGINS_FOLDER INPUT.gpkg OUTPUT.gpkg
"""

import os
import sys
import threading
import time

from qgis.core import QgsApplication, QgsProcessingContext, QgsProcessingFeedback
from qgis.PyQt.QtCore import Qt

# Seconds the run may take once cancelled.
MOST_SECONDS_AFTER_CANCEL = 5
# The progress at which the run is cancelled (the search has begun).
CANCEL_AT = 20


def main():
    plugins, source, output = sys.argv[1:4]
    app = QgsApplication([], False)
    app.initQgis()
    sys.path.insert(0, plugins)
    from k418_corners.algorithm import BatchCornersAlgorithm

    alg = BatchCornersAlgorithm()
    alg.initAlgorithm()
    feedback = QgsProcessingFeedback()
    seen, cancelled_at = [], []

    def progress(p):
        seen.append(p)
        if p >= CANCEL_AT and not cancelled_at:
            cancelled_at.append(time.monotonic())
            # As the dialog's Cancel button: from another thread.
            threading.Thread(target=feedback.cancel).start()

    feedback.progressChanged.connect(progress, Qt.DirectConnection)
    results, ok = alg.run({"INPUT": source, "LENGTH": 1, "OUTPUT": output}, QgsProcessingContext(), feedback)
    ended = time.monotonic()
    faults = []
    if not cancelled_at:
        faults.append("no progress of %d %% was shown (seen: %s)" % (CANCEL_AT, seen[:10]))
    elif ended - cancelled_at[0] > MOST_SECONDS_AFTER_CANCEL:
        faults.append("the run took %.1f s after it was cancelled" % (ended - cancelled_at[0]))
    if ok:
        faults.append("the cancelled run reported success")
    if os.path.exists(output):
        faults.append("the cancelled run wrote %s" % output)
    print("cancelled at %.0f %% of the progress; ended %.2f s later; nothing written%s"
          % (seen[-1] if seen else -1, ended - cancelled_at[0] if cancelled_at else -1,
             "" if not faults else " EXCEPT:"))
    for f in faults:
        print("  " + f)
    app.exitQgis()
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
