"""The k418 corners plugin: a processing provider with "Batch corners (k418)"."""


def classFactory(iface):  # noqa: N802 (the name the plugin loader calls)
    from .plugin import K418CornersPlugin

    return K418CornersPlugin(iface)
