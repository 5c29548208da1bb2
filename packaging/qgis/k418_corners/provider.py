"""The processing provider "k418"."""

from qgis.core import QgsProcessingProvider

from .algorithm import BatchCornersAlgorithm


class K418Provider(QgsProcessingProvider):
    def id(self):
        return "k418"

    def name(self):
        return "k418"

    def longName(self):  # noqa: N802
        return "k418 batch corners"

    def loadAlgorithms(self):  # noqa: N802
        self.addAlgorithm(BatchCornersAlgorithm())
