<?php
// Sets the file's modification time to now by this server's clock.
require __DIR__ . '/common.php';
$path = entry_arg(current_folder(), 'file');
if (!is_file($path) || !@touch($path)) {
    fail('Cannot set the time');
}
reply(['1']);
