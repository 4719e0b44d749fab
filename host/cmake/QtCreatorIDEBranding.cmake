# The version of the framework that the stand-in stands for, as the SDK gives it to plug-ins.
set(IDE_VERSION "16.0.0")
set(IDE_VERSION_COMPAT "16.0.0")
set(IDE_VERSION_DISPLAY "16.0.0")
set(IDE_DISPLAY_NAME "Quorlet IDE")
set(IDE_ID "quorlet-ide")
