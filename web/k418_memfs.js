// The module's memory file system grows a file by an eighth at a time once it
// passes 1 MB, copying it each time: the outputs of a million walls (some
// hundred MB) would be copied dozens of times over. Here a file doubles.
(function () {
  const grow = MEMFS.expandFileStorage;
  MEMFS.expandFileStorage = function (node, newCapacity) {
    const before = node.contents ? node.contents.length : 0;
    return grow.call(this, node, Math.max(newCapacity >>> 0, before * 2));
  };
})();
